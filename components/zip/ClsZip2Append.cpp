// Adding files to an archive by folder, file or wildcard pattern.

#include "components/zip/ClsZip2.h"

#include "components/foundation/FileList.h"
#include "components/foundation/FileSys.h"
#include "components/foundation/XString.h"
#include "components/zip/ClsZipEntry2.h"
#include "components/zip/ZipCallback.h"
#include "components/zip/ZipSystem.h"
#include "platform/base/ErrorText.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

bool HasWildcard(const char* text) { return std::strpbrk(text, "*?") != nullptr; }

} // namespace

// Runs AppendFilesWithEvents with plain defaults: no extra path, no archive-bit filter, hidden and
// system files taken in. With saveExtraPath false, a folder given as the pattern puts its contents
// straight under the path prefix, without the folder's own path.
bool ClsZip2::AppendFiles(const XString& pattern, bool recurse, ZipCallback* callback, int* added)
{
    m_log.ClearLog();
    return AppendFilesWithEvents(pattern, recurse, false, false, true, true, callback, added);
}

bool ClsZip2::AppendFilesWithEvents(const XString& pattern, bool recurse, bool saveExtraPath, bool archiveOnly,
                                    bool includeHidden, bool includeSystem, ZipCallback* callback, int* added)
{
    m_log.ClearLog();
    // m_suppressAddEvents silences just the begin and end pair. The callback still goes down to
    // AppendFilesEx, which asks it about the items it finds.
    const bool events = callback != nullptr && !m_suppressAddEvents;
    if (events) callback->AddFilesBegin();
    const bool ok =
        AppendFilesEx(pattern, recurse, saveExtraPath, archiveOnly, includeHidden, includeSystem, callback, added);
    // Sent on failure too, so a begin that was reported gets its end.
    if (events) callback->AddFilesEnd();
    return ok;
}

bool ClsZip2::AppendFileAs(const XString& path, const XString& entryName)
{
    m_log.ClearLog();
    BeginPublicCall("AppendFileAs", m_componentCode, false, kZipBuildDate);
    m_log.LogDataQuotedPrintable("path", path.GetUtf8());
    m_log.LogDataQuotedPrintable("entryName", entryName.GetUtf8());
    // A name that cleans to nothing would fail the whole write later (D495).
    torvane::StringBuffer cleaned;
    // Cleaned here just to test it: "a/.." drops to nothing, since ".." takes back "a". The entry
    // below is given the name as it came, and CreateFileEntry cleans it again.
    ClsZipEntry2::CleanName(entryName.GetUtf8(), cleaned);
    if (cleaned.GetLength() == 0) {
        m_log.LogError("The entry name names nothing inside the archive once its \"..\", \".\" and leading \"/\" parts "
                       "are taken out.");
        EndPublicCall();
        return false;
    }
    XString full;
    FileSys::GetFullPath(path, full);
    const bool ok = FileSys::FileExistsUtf8(full.GetUtf8(), nullptr) && !FileSys::IsDirectory(full, nullptr);
    if (ok)
        AddEntry(ClsZipEntry2::CreateFileEntry(this, entryName.GetUtf8(), full.GetUtf8()));
    else
        m_log.LogError("Failed to add the file: it does not exist or is a folder.");
    EndPublicCall();
    return ok;
}

void ClsZip2::SplitPattern(const XString& pattern, bool saveExtraPath, XString& baseDir, XString& inZipBase,
                           XString& fileNamePart, XString& fullPattern, bool* isSpecificFile)
{
    baseDir.Clear();
    inZipBase.Clear();
    fileNamePart.Clear();
    fullPattern.Clear();
    if (isSpecificFile) *isSpecificFile = false;

    const char* text = pattern.GetUtf8();
    const bool absolute = FileSys::IsAbsolutePath(text);
    // An absolute pattern stands by itself; m_appendFromDir is put before relative ones alone.
    if (absolute || m_appendFromDir.GetLength() == 0) {
        FileSys::GetFullPath(pattern, fullPattern);
    } else {
        XString from;
        from.SetFromUtf8(m_appendFromDir.GetText());
        XString combined;
        FileSys::CombinePath(from, pattern, combined);
        FileSys::GetFullPath(combined, fullPattern);
    }

    // The plain name of a folder means the folder's contents, so the filter becomes "*". A pattern
    // with "*" or "?" skips these disk checks and is taken as a filter.
    if (!HasWildcard(text)) {
        if (FileSys::IsDirectory(fullPattern, nullptr)) {
            baseDir.CopyFrom(fullPattern);
            fileNamePart.SetFromUtf8("*");
            // Without saveExtraPath the contents go under the prefix alone. With it they go under
            // the folder's full path less its root, and the prefix is not used; when paths are
            // discarded inZipBase stays empty.
            if (!saveExtraPath) {
                inZipBase.SetFromUtf8(m_pathPrefix.GetText());
            } else if (!m_discardPaths) {
                inZipBase.CopyFrom(fullPattern);
                FileSys::StripRoot(inZipBase);
            }
            return;
        }
        if (FileSys::FileExistsUtf8(fullPattern.GetUtf8(), nullptr) && isSpecificFile) *isSpecificFile = true;
    }

    FileSys::GetFileNamePart(pattern, fileNamePart);
    baseDir.CopyFrom(fullPattern);
    FileSys::RemoveFileNamePart(baseDir);

    // The folders of an absolute pattern do not enter the stored names; its matches go under the
    // prefix.
    if (absolute) {
        inZipBase.SetFromUtf8(m_pathPrefix.GetText());
        return;
    }
    if (m_pathPrefix.GetLength() > 0) {
        XString prefix;
        prefix.SetFromUtf8(m_pathPrefix.GetText());
        FileSys::StripRoot(prefix);
        if (!m_discardPaths)
            FileSys::CombinePath(prefix, pattern, inZipBase);
        else
            inZipBase.CopyFrom(prefix);
        FileSys::RemoveFileNamePart(inZipBase);
        return;
    }
    if (!m_discardPaths) {
        inZipBase.CopyFrom(pattern);
        FileSys::RemoveFileNamePart(inZipBase);
    }
}

bool ClsZip2::AppendFilesEx(const XString& pattern, bool recurse, bool saveExtraPath, bool archiveOnly,
                            bool includeHidden, bool includeSystem, ZipCallback* callback, int* added)
{
    // Zeroed before the checks, so an early failure reports 0. A failure after the walk leaves the
    // real count, because the entries already added stay in the zip.
    if (added) *added = 0;
    BeginPublicCall("AppendFilesEx", m_componentCode, false, kZipBuildDate);
    if (m_system == nullptr) {
        m_log.LogError("Internal error: Zip system is missing.");
        EndPublicCall();
        return false;
    }

    XString baseDir, inZipBase, fileNamePart, fullPattern;
    bool isSpecificFile = false;
    SplitPattern(pattern, saveExtraPath, baseDir, inZipBase, fileNamePart, fullPattern, &isSpecificFile);
    m_log.LogDataQuotedPrintable("FilePattern", pattern.GetUtf8());
    m_log.LogDataQuotedPrintable("AppendFromDir", m_appendFromDir.GetText());
    m_log.LogDataQuotedPrintable("PathPrefix", m_pathPrefix.GetText());
    m_log.LogDataQuotedPrintable("BaseDir", baseDir.GetUtf8());
    m_log.LogDataQuotedPrintable("InzipBase", inZipBase.GetUtf8());
    m_log.LogDataQuotedPrintable("FilenamePart", fileNamePart.GetUtf8());
    m_log.LogDataInt("IsSpecificFile", isSpecificFile ? 1 : 0);

    // SplitPattern does not make sure that this folder exists, so it is checked here before the
    // walk.
    if (!FileSys::IsDirectory(baseDir, nullptr)) {
        m_log.LogError("Failed to add files, source directory may not exist.");
        EndPublicCall();
        return false;
    }

    FileList list;
    list.SetArchiveOnly(archiveOnly);
    list.SetIncludeHidden(includeHidden);
    list.SetIncludeSystem(includeSystem);
    list.SetBaseDir(baseDir);
    list.SetPattern(fileNamePart);
    // One named file is that file alone, never its namesakes in subfolders.
    list.SetRecurse(recurse && !isSpecificFile);
    if (!list.Build()) {
        m_log.LogError("Failed to add files, source directory may not exist.");
        EndPublicCall();
        return false;
    }

    for (list.Reset(); list.HasCurrent(); list.Next()) {
        const bool directory = list.IsDirectory();
        // Entries then carry bare names, so a folder would have nothing to hold.
        if (m_discardPaths && directory) continue;
        const char* relative = list.GetRelativePath();
        const char* fullPath = list.GetFullPath();
        const std::uint64_t size = list.GetSize();
        bool skip = false;
        if (callback != nullptr) {
            if (directory)
                callback->DirToBeAdded(fullPath, &skip);
            else
                callback->ToBeAdded(fullPath, unsigned(size), &skip);
        }
        if (!skip) {
            XString name;
            XString second;
            // GetName gives the bare name, GetRelativePath the path below baseDir: base "docs" and
            // relative "a/b.txt" make "docs/a/b.txt".
            if (m_discardPaths)
                second.SetFromUtf8(list.GetName());
            else
                second.SetFromUtf8(relative);
            FileSys::CombinePath(inZipBase, second, name);
            AddEntry(ClsZipEntry2::CreateFileEntry(this, name.GetUtf8(), fullPath));
            // Folders are counted here as well, though FileAdded is called for files alone.
            if (added) ++*added;
        }
        // Only an entry that was really created is reported as added.
        if (callback != nullptr && !directory && !skip) {
            bool abort = false;
            callback->FileAdded(fullPath, unsigned(size), &abort);
            // An abort just ends the loop: entries added so far stay, and the checks below still
            // decide the result.
            if (abort) break;
        }
    }
    // So would the files of a folder it could not list (D746).
    const std::vector<FileList::Unlisted>& unlisted = list.GetUnlisted();
    // Checked after the walk, so what could be listed has been added even though the call then
    // fails. When this branch returns, the unreachable names below are not logged.
    if (!unlisted.empty()) {
        for (const FileList::Unlisted& folder : unlisted) {
            const std::string text = "cannot list " + folder.path + ": " + SystemErrorLine(folder.error);
            m_log.LogError(text.c_str());
            // The caller tells the first such folder alone, as it does a source the write could
            // not read.
            if (m_failedSource.path.empty())
                m_failedSource = { folder.path, text };
        }
        EndPublicCall();
        return false;
    }
    // A file the walk could not list would be missing from the archive without a word.
    const std::vector<std::string>& unreachable = list.GetUnreachable();
    if (!unreachable.empty()) {
        for (const std::string& path : unreachable)
            m_log.LogDataQuotedPrintable("notAdded", path.c_str());
        m_log.LogError("Failed to add files whose names hold a backslash, which paths read as a folder separator.");
        EndPublicCall();
        return false;
    }
    EndPublicCall();
    return true;
}
