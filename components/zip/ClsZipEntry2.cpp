/*
 * Writes zip entries, first as a local header with data and later as a central directory record.
 * An entry stands for a file on disk, bytes in memory, a folder placeholder or an entry of the
 * opened archive. zipEntry has to run before zipDirEntry: it leaves the header, encoded name and
 * offset in a cache, from which the central record is built. New content streams through
 * ZipPipeline, and its header is rewritten in place once CRC and sizes are known, so the output
 * must be able to seek. Mapped entries are copied unchanged when the protection matches, and
 * otherwise decoded and encoded again.
 */
#include "components/zip/ClsZipEntry2.h"

#include "components/foundation/DateParser.h"
#include "components/foundation/FileInfo.h"
#include "components/foundation/FileSys.h"
#include "components/foundation/LogBase.h"
#include "components/foundation/Output.h"
#include "components/foundation/ProgressMonitor.h"
#include "components/foundation/XString.h"
#include "components/zip/ClsZip2.h"
#include "components/zip/ZipPipeline.h"
#include "components/zip/ZipWalk.h"
#include "platform/base/ErrorText.h"
#include "platform/base/File.h"
#include "platform/base/LastError.h"
#include "platform/base/NameLook.h"
#include "platform/base/Time.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Atomic, so entries made on several threads at once still get different serials.
std::atomic<int> g_nextEntrySerial {1};

// Not there (any more): a name that leads nowhere, or a folder on its way gone.
bool IsGone(const char* utf8Path) { return IsNoSuchNameError(NameLookError(utf8Path)); }

constexpr unsigned kCopyChunk = 65536;

bool WriteHeader(Output* out, const ZipLocalHeader& header)
{
    unsigned char bytes[kZipLocalHeaderSize];
    header.Store(bytes);
    return ZipWriteAll(out, bytes, sizeof(bytes));
}

// Header, name, the AES extra field when the cache has one, then ownExtra when given.
bool WriteLocalPart(Output* out, const ZipEntryCache& cache, const unsigned char* ownExtra)
{
    // The header's nameLength and extraLength must already match the bytes that follow, since a
    // reader adds them to the fixed header size to find the data. The chain stops at the first
    // write that fails.
    return WriteHeader(out, cache.header) && ZipWriteAll(out, cache.nameBytes.GetData(), cache.nameBytes.GetSize())
        && (!cache.hasAesExtra || ZipWriteAll(out, cache.aesExtra, kZipAesExtraSize))
        && (ownExtra == nullptr || ZipWriteAll(out, ownExtra, kZipOwnExtraSize));
}

// Writes the header again once the data has given its sizes and CRC (with ownExtra over the
// placeholder when given) and returns to the end of the data, whatever failed.
bool RewriteLocalHeader(Output* out, std::int64_t headerOffset, const ZipLocalHeader& header,
                        const unsigned char* ownExtra)
{
    const std::int64_t end = out->Tell64();
    bool ok = out->Seek64(headerOffset) && WriteHeader(out, header);
    if (ok && ownExtra != nullptr)
        ok = out->Seek64(headerOffset + kZipLocalHeaderSize + header.nameLength)
            && ZipWriteAll(out, ownExtra, kZipOwnExtraSize);
    // The seek stands left of && so that it runs even when ok is already false; the other way
    // round, a failed rewrite would leave the position inside the header.
    return out->Seek64(end) && ok;
}

// The output position as a local header offset; false (logged) past what the classic format holds.
bool LocalHeaderOffset(Output* out, LogBase& log, std::int64_t* offset)
{
    *offset = out->Tell64();
    // The sign is tested first, because a negative position cast to unsigned would look like a
    // huge offset. The limit matters because the cache and the central record keep the offset in
    // 32 bits.
    if (*offset >= 0 && std::uint64_t(*offset) <= kZipMaxOffset) return true;
    log.LogError("Zip archive too large: entry offset past 4 GB");
    return false;
}

void LogCurrentDir(LogBase& log)
{
    XString dir;
    FileSys::GetCurrentDir(dir);
    log.LogDataQuotedPrintable("curDir", dir.GetUtf8());
}

// Schemes 1 to 3 carry their own extra field in the local header; 4 is AES, and 0 means either no
// encryption or, with the traditional flag, the classic password scheme.
bool IsOwnEncryption(int encryption) { return encryption >= 1 && encryption <= 3; }

// A name ('/'-separated) that stays inside the folder it is extracted into, as the common zip tools
// store names: no leading '/', no empty or "." part, and a ".." part takes back the part before it
// or, leading, is dropped (D401). A trailing '/' stays.
void KeepInsideFolder(torvane::StringBuffer& name)
{
    const std::string text(name.GetText(), std::size_t(name.GetLength()));
    std::vector<std::string> parts;
    std::size_t start = 0;
    // "<=" lets the part after the last slash, and an empty text, go through the loop once.
    // "../a/./b/../c.txt" runs so: the leading ".." finds nothing to take back, a is kept, "." is
    // dropped, b is kept and then taken back, c.txt is kept, giving "a/c.txt".
    while (start <= text.size()) {
        std::size_t slash = text.find('/', start);
        if (slash == std::string::npos) slash = text.size();
        const std::string part = text.substr(start, slash - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string safe;
    for (const std::string& part : parts) safe += (safe.empty() ? "" : "/") + part;
    // Tested on what is left, so "../" becomes an empty name and not "/", which would be absolute.
    if (!safe.empty() && !text.empty() && text.back() == '/') safe += '/';
    if (safe == text) return;
    name.Clear();
    name.AppendBytes(safe.data(), int(safe.size()));
}

// A mapped entry's bytes can be copied unchanged when the new archive protects them exactly as
// the opened one did.
bool SameProtection(const ZipWalkEntry& source, const ClsZip2& zip)
{
    const ZipCryptParams& opened = zip.GetOpenedParams();
    const bool sourceTraditional = source.IsTraditionallyEncrypted();
    const int targetEncryption = zip.GetEncryption();
    const bool targetTraditional = targetEncryption == 0 && zip.GetTraditional();
    if (source.m_encryption == 0 && !sourceTraditional) return targetEncryption == 0 && !targetTraditional;
    const bool samePassword = opened.m_password.EqualsBuffer(zip.GetPassword());
    if (sourceTraditional && source.m_encryption == 0) return targetTraditional && samePassword;
    // AES keys are compared by strength class and not by the raw bit number, as the strength is
    // what the AES extra field records.
    if (source.m_encryption == 4)
        return targetEncryption == 4 && samePassword
            && ZipAesStrengthForKeyBits(source.m_keyLength) == ZipAesStrengthForKeyBits(zip.GetKeyLength());
    return targetEncryption == source.m_encryption && source.m_keyLength == zip.GetKeyLength() && samePassword;
}

} // namespace

ClsZipEntry2::ClsZipEntry2()
    : m_serial(g_nextEntrySerial++)
{
}

// Says whether the zip's password would matter in writing this entry, if the zip uses one. A
// mapped entry that WriteMappedEntry can copy as it stands needs none, so both ask SameProtection
// and must go on agreeing. A mapped entry without its walk data counts as needing it.
bool ClsZipEntry2::NeedsPassword() const
{
    if (m_kind == kRemoved || IsDirectory() || m_zip == nullptr) return false;
    if (m_kind == kMapped) return m_walked == nullptr || !SameProtection(*m_walked, *m_zip);
    return true;
}

ClsZipEntry2::~ClsZipEntry2()
{
    FreeData();
    m_marker = 0;
}

// Backslashes are turned first, so "..\a" is seen as the parts ".." and "a" and becomes "a". A
// null name gives an empty one, which WriteNewEntry later refuses.
void ClsZipEntry2::CleanName(const char* inZipName, torvane::StringBuffer& out)
{
    out.SetText(inZipName ? inZipName : "");
    out.ReplaceChar('\\', '/');
    KeepInsideFolder(out);
}

ClsZipEntry2* ClsZipEntry2::CreateNamed(Kind kind, ClsZip2* zip, const char* inZipName)
{
    auto* entry = new ClsZipEntry2();
    entry->m_kind = kind;
    entry->m_zip = zip;
    entry->m_name = std::make_unique<torvane::StringBuffer>();
    CleanName(inZipName, *entry->m_name);
    return entry;
}

// CreateFileEntry does not look at the disk, so a file entry made from a folder path learns that
// it is a folder when it is first written. Until then this asks the disk.
bool ClsZipEntry2::IsFolder() const
{
    if (IsDirectory()) return true;
    if (m_kind != kFile) return false;
    XString path;
    path.SetFromUtf8(m_sourcePath.GetText());
    return FileSys::IsDirectory(path, nullptr);
}

// Records the name and the path without touching the disk: the file is looked at, opened and read
// when the entry is written, so it must still be there then, and its size is that of the later
// moment.
ClsZipEntry2* ClsZipEntry2::CreateFileEntry(ClsZip2* zip, const char* inZipName, const char* fullPath)
{
    auto* entry = CreateNamed(kFile, zip, inZipName);
    entry->m_name->ShrinkToFit();
    entry->m_sourcePath.SetText(fullPath ? fullPath : "");
    return entry;
}

ClsZipEntry2* ClsZipEntry2::CreateDirectoryPlaceholder(ClsZip2* zip, const char* inZipName)
{
    auto* entry = CreateNamed(kDirectoryPlaceholder, zip, inZipName);
    entry->m_state |= kDirectory;
    entry->m_method = kZipMethodStored;
    return entry;
}

ClsZipEntry2* ClsZipEntry2::CreateDataEntry(ClsZip2* zip, const char* inZipName, const void* bytes, unsigned n)
{
    auto* entry = CreateNamed(kData, zip, inZipName);
    if (bytes != nullptr && n > 0) entry->m_data.Append(bytes, n);
    return entry;
}

ClsZipEntry2* ClsZipEntry2::CreateMappedEntry(ClsZip2* zip, std::unique_ptr<ZipWalkEntry> walked)
{
    // CreateNamed is not used, because CleanName could change the stored name. StoredName does
    // that cleaning on a copy when the entry is written.
    auto* entry = new ClsZipEntry2();
    entry->m_kind = kMapped;
    entry->m_zip = zip;
    // The name as stored, not as decoded: written again, it keeps its bytes (D402).
    entry->m_name = std::make_unique<torvane::StringBuffer>(walked->m_rawName);
    if (walked->IsDirectory()) entry->m_state |= kDirectory;
    // The local header of an AES entry holds the AES marker as its method; the real compression
    // method comes from the AES extra field.
    entry->m_method = (unsigned char)(walked->m_encryption == 4 ? walked->m_aesMethod : walked->m_local.method);
    if (walked->m_hasComment) entry->m_comment = std::make_unique<torvane::StringBuffer>(walked->m_comment);
    entry->m_walked = std::move(walked);
    return entry;
}

// Drops one reference. The last one frees the content and turns the entry into a kRemoved one
// without a zip; the object itself is not deleted here, and zipEntry and zipDirEntry then return
// true without writing.
void ClsZipEntry2::Release()
{
    if (m_refCount > 0 && --m_refCount > 0) return;
    m_refCount = 0;
    FreeData();
    m_kind = kRemoved;
    m_zip = nullptr;
}

void ClsZipEntry2::FreeData()
{
    m_walked.reset();
    m_data.Release();
    m_cache.reset();
}

// Takes over the finished cache, which zipDirEntry needs. The CRC and size are read before the
// move, since the pointer is empty afterwards. Call it once the header holds its final values.
void ClsZipEntry2::MarkWritten(std::unique_ptr<ZipEntryCache> cache, ZipEntryWriteArgs& args)
{
    args.crc = cache->header.crc;
    args.compressedSize = cache->header.compressedSize;
    m_cache = std::move(cache);
    m_state |= kWritten;
}

void ClsZipEntry2::SetSkipped(bool skipped)
{
    if (skipped)
        m_state |= kSkipped;
    else
        m_state &= (unsigned char)~kSkipped;
}

// A file's size is asked from the disk at the call, so it can change until the entry is written; a
// file that is missing counts as 0.
std::uint64_t ClsZipEntry2::GetUncompressedSize() const
{
    switch (m_kind) {
    case kMapped:
        return m_walked ? m_walked->UncompressedSize() : 0;
    case kData:
        return m_data.GetSize();
    case kFile: {
        bool ok = false;
        const std::int64_t size = FileSys::GetFileSize64Utf8(m_sourcePath.GetText(), nullptr, &ok);
        return ok && size > 0 ? std::uint64_t(size) : 0;
    }
    default:
        return 0;
    }
}

void ClsZipEntry2::StoredName(torvane::StringBuffer& out) const
{
    out.Clear();
    // A name set in m_distinctName is taken as it stands: no prefix, no path removal and no
    // cleaning are applied to it.
    if (m_distinctName.GetLength() > 0) {
        out.SetBuffer(m_distinctName);
        return;
    }
    if (m_name) out.Append(m_name->GetText());
    out.ReplaceChar('\\', '/');
    // File entries are left out because AppendFilesEx settles prefix and discarded paths when it
    // builds their names; doing it here could add the prefix twice. For a data entry "a/b.txt"
    // with paths discarded and prefix "old", the name becomes "b.txt" and then "old/b.txt".
    if (m_zip != nullptr && (m_kind == kMapped || m_kind == kData)) {
        if (m_zip->GetDiscardPaths()) {
            const char* text = out.GetText();
            const char* slash = std::strrchr(text, '/');
            // A name that ends in its last slash, as a folder's does, is left whole; cutting it
            // would leave nothing.
            if (slash != nullptr && slash[1] != '\0') {
                torvane::StringBuffer tail(slash + 1);
                out.SetBuffer(tail);
            }
        }
        if (m_zip->GetPathPrefix().GetLength() > 0) {
            torvane::StringBuffer prefixed(m_zip->GetPathPrefix().GetText());
            prefixed.ReplaceChar('\\', '/');
            if (prefixed.LastChar() != '/') prefixed.AppendChar('/');
            prefixed.AppendBuffer(out);
            out.SetBuffer(prefixed);
        }
    }
    // Cleaned once more at the end, since the prefix may bring a leading slash or ".." of its own.
    KeepInsideFolder(out);
    if (IsDirectory() && out.GetLength() > 0 && out.LastChar() != '/') out.AppendChar('/');
}

// Three results have to be told apart: true when the entry is written or has nothing to write,
// false with args.vanished when the source is to be left out, and false alone for a failure, where
// args.sourceProblem may hold the reason.
bool ClsZipEntry2::zipEntry(Output* out, ZipEntryWriteArgs& args)
{
    LogNull nullLog;
    LogBase& log = args.log ? *args.log : nullLog;
    args.compressedSize = 0;
    args.crc = 0;
    args.vanished = false;
    args.sourceProblem.clear();
    if (m_kind == kRemoved) return true;
    if (out == nullptr) {
        log.LogError("NULL output in zipEntry");
        return false;
    }
    if (m_kind == kMapped) return WriteMappedEntry(out, args);
    return WriteNewEntry(out, args);
}

bool ClsZipEntry2::zipDirEntry(Output* out, LogBase& log, int /*codePage*/)
{
    if (m_kind == kRemoved) return true;
    if (out == nullptr) {
        log.LogError("NULL output in zipDirEntry");
        return false;
    }
    if (m_kind == kMapped) return WriteMappedCentral(out, log);
    return WriteNewCentral(out, log);
}

bool ClsZipEntry2::WriteNewEntry(Output* out, ZipEntryWriteArgs& args)
{
    LogBase& log = *args.log;
    // Reset first, so a failed write leaves no cache from an earlier one for zipDirEntry to use.
    m_state &= (unsigned char)~kWritten;
    m_cache.reset();
    if (out == nullptr) {
        log.LogError("No output object for file entry!");
        return false;
    }
    if (m_zip == nullptr) {
        log.LogError("Failed to Zip: reason = 1 (no back ref)");
        return false;
    }
    if (!m_name) {
        log.LogError(m_kind == kData ? "No filename while writing Zip data file entry" : "Failed to Zip: reason = 2");
        return false;
    }
    if (m_name->GetLength() == 0) {
        log.LogError("Failed to Zip: reason = 3");
        return false;
    }
    if (m_kind == kFile && m_sourcePath.GetLength() == 0) {
        log.LogError("Failed to Zip: reason = 5");
        return false;
    }

    const int encryption = m_zip->GetEncryption();
    // Schemes 1 to 3 get deflated data at level 6, whatever was set before; an empty entry is
    // still switched to stored further down.
    if (IsOwnEncryption(encryption)) {
        m_method = kZipMethodDeflated;
        m_level = 6;
    }

    auto cache = std::make_unique<ZipEntryCache>();
    std::uint64_t size = 0;
    WORD dosDate = 0, dosTime = 0;
    if (m_kind == kFile) {
        FileInfo info;
        if (!info.LoadFileInfo(m_sourcePath.GetText(), &log)) {
            // Read at once, since IsGone and the logging make calls that may change the last
            // error.
            const DWORD error = GetLastError();
            // Gone before the look, or between its look at the name and its open of the file.
            if (info.m_notFound || IsGone(m_sourcePath.GetText())) {
                args.vanished = true;
                args.sourceProblem = SystemErrorLine(ERROR_FILE_NOT_FOUND);
                return false;
            }
            if (error != 0) args.sourceProblem = SystemErrorLine(error);
            LogCurrentDir(log);
            log.LogError("Failed to obtain file information");
            log.LogDataQuotedPrintable("filename", m_sourcePath.GetText());
            return false;
        }
        // A pipe, socket or device stores nothing, and reading one may wait or never end: it is
        // left out, named in the log, as a file that vanished is (D460).
        if (!info.m_isDirectory && !(info.m_attributes & FILE_ATTRIBUTE_ARCHIVE)) {
            log.LogInfo("Not a regular file (a pipe, socket or device): left out");
            log.LogDataQuotedPrintable("filename", m_sourcePath.GetText());
            args.vanished = true;
            args.sourceProblem = "not a regular file";
            return false;
        }
        // The size fields of the classic header have 32 bits: 4294967295 bytes still pass, one
        // more is refused.
        if (info.m_size64 > 0xFFFFFFFFull) {
            log.LogError("File too large for 32-bit zip.");
            log.LogDataQuotedPrintable("filename", m_sourcePath.GetText());
            return false;
        }
        size = info.m_isDirectory ? 0 : info.m_size64;
        cache->externalAttributes = info.m_attributes;
        if (info.m_isDirectory) cache->externalAttributes |= kZipAttributeDirectory;
        // The attributes were noted above, so the archived entry keeps the bit that is cleared on
        // disk here.
        if (m_zip->GetClearArchiveBit() && (info.m_attributes & FILE_ATTRIBUTE_ARCHIVE))
            SetFileAttributesA(m_sourcePath.GetText(), info.m_attributes & ~DWORD(FILE_ATTRIBUTE_ARCHIVE));
        if (m_timestamp != 0) {
            SYSTEMTIME st {};
            FILETIME ft {};
            if (DateParser::VariantToSystemTime(&m_timestamp, &st) && SystemTimeToFileTime(&st, &ft))
                FileTimeToDosDateTime(&ft, &dosDate, &dosTime);
        } else {
            info.GetDosDateTime(&dosDate, &dosTime);
        }
    } else if (m_kind == kDirectoryPlaceholder) {
        SYSTEMTIME st {};
        FILETIME ft {};
        GetSystemTime(&st);
        SystemTimeToFileTime(&st, &ft);
        FileTimeToDosDateTime(&ft, &dosDate, &dosTime);
        cache->externalAttributes = kZipAttributeDirectory;
    } else {
        // Fixed at the first write, so writing the same entry again gives the same time.
        if (!m_dataTimeSet) {
            SYSTEMTIME st {};
            FILETIME ft {};
            GetLocalTime(&st);
            SystemTimeToFileTime(&st, &ft);
            FileTimeToDosDateTime(&ft, &m_dataDosDate, &m_dataDosTime);
            m_dataTimeSet = true;
        }
        dosDate = m_dataDosDate;
        dosTime = m_dataDosTime;
        size = m_data.GetSize();
        cache->externalAttributes = FILE_ATTRIBUTE_NORMAL;
    }

    const bool directory = (cache->externalAttributes & kZipAttributeDirectory) != 0;
    // For a file entry this is where a folder path becomes known as one. It must come before
    // StoredName, which adds the trailing slash that marks a folder in a zip.
    if (directory) m_state |= kDirectory;
    if (directory && m_zip->GetDiscardPaths()) return true;

    if (m_kind == kFile && !directory) {
        XString path;
        path.SetFromUtf8(m_sourcePath.GetText());
        // Opened just as a test and closed again, so that a file that cannot be read is found
        // before its header reaches the output.
        HANDLE probe = FileSys::OpenFileForRead(path, &log);
        if (probe == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            args.sourceProblem = SystemErrorLine(error);
            // Gone since it was looked at: left out as a file gone before is (D573).
            if (IsNoSuchNameError(error)) {
                args.vanished = true;
                return false;
            }
            log.LogError("Open failure #1");
            log.LogDataQuotedPrintable("filename", m_sourcePath.GetText());
            return false;
        }
        CloseHandleIfValid(probe);
    }

    torvane::StringBuffer name;
    StoredName(name);
    bool utf8Name = false;
    ZipEncodeName(name.GetText(), args.codePage, cache->nameBytes, &utf8Name);
    // nameLength has 16 bits; a longer name would have its length cut in the header while its
    // bytes were written in full.
    if (cache->nameBytes.GetSize() > 0xFFFF) {
        log.LogError("Entry name too long for a zip archive");
        log.LogDataQuotedPrintable("filename", name.GetText());
        return false;
    }

    const bool useAes = encryption == 4 && !directory;
    const bool ownEncryption = IsOwnEncryption(encryption) && !directory;
    const bool traditional = encryption == 0 && m_zip->GetTraditional() && !directory;
    if (directory || (size == 0 && !useAes)) m_method = kZipMethodStored;

    ZipLocalHeader& header = cache->header;
    header.versionNeeded = directory ? 10 : 20;
    // An empty entry under the traditional scheme is not flagged as encrypted. Schemes 1 to 3 set
    // no flag either; in the local header their extra field marks them.
    header.flags = WORD((useAes || (traditional && size > 0)) ? kZipFlagEncrypted : 0);
    if (utf8Name) header.flags |= kZipFlagUtf8;
    header.method = useAes ? kZipMethodAes : m_method;
    header.dosTime = dosTime;
    header.dosDate = dosDate;
    header.nameLength = WORD(cache->nameBytes.GetSize());
    header.extraLength = WORD(useAes ? kZipAesExtraSize : ownEncryption ? kZipOwnExtraSize : 0);
    if (useAes) {
        cache->hasAesExtra = true;
        ZipMakeAesExtra(m_zip->GetKeyLength(), size == 0 ? kZipMethodStored : m_method, cache->aesExtra);
    }

    std::int64_t headerOffset = 0;
    if (!LocalHeaderOffset(out, log, &headerOffset)) return false;
    cache->headerOffset = DWORD(headerOffset);
    // Holds the place of the extra field, whose content is written after the data. The length is
    // the same both times, so the data behind it does not move.
    const unsigned char placeholder[kZipOwnExtraSize] = {};
    if (!WriteLocalPart(out, *cache, ownEncryption ? placeholder : nullptr)) {
        log.LogError("Failed to write local file header");
        return false;
    }
    // A folder ends with its local part: no data follows, so there is nothing to run through the
    // pipeline and no header to rewrite.
    if (directory) {
        MarkWritten(std::move(cache), args);
        return true;
    }

    ZipPipeline pipeline;
    pipeline.SetLevel(m_level);
    pipeline.SetMonitor(args.monitor);
    pipeline.SetOutput(out);
    if (m_kind == kFile) {
        pipeline.SetSourceFile(m_sourcePath.GetText());
        if (size == 0) pipeline.SetSourceEmpty();
    } else if (!pipeline.SetSourceMemory(m_data.GetData(), m_data.GetSize())) {
        log.LogError("No data object while writing Zip data file entry");
        return false;
    }
    pipeline.SetCompress(m_method != kZipMethodStored);
    pipeline.m_encryption = encryption;
    pipeline.m_traditional = traditional;
    pipeline.m_keyLength = m_zip->GetKeyLength();
    pipeline.SetPassword(m_zip->GetPassword().GetText());
    unsigned crc = 0;
    if (!pipeline.Run(&crc, &log)) {
        // The file may still go between the look above and the pipeline's own open: it is left
        // out as well (D573). Another failure to open it, or a read of it that fails, fails the
        // entry with the system's words.
        if (m_kind == kFile && pipeline.GetSourceError() != 0) {
            args.sourceProblem = SystemErrorLine(pipeline.GetSourceError());
            if (IsNoSuchNameError(pipeline.GetSourceError())) {
                args.vanished = true;
                return false;
            }
        }
        log.LogDataQuotedPrintable("filename", m_kind == kFile ? m_sourcePath.GetText() : name.GetText());
        return false;
    }

    // An AES entry stores 0 as its CRC, as the AE-2 form of zip AES does, where the authentication
    // code guards the data instead. MarkWritten hands the same 0 to the caller.
    header.crc = useAes ? 0 : crc;
    header.compressedSize = pipeline.GetCompressedSize();
    header.uncompressedSize = pipeline.GetUncompressedSize();
    unsigned char ownExtra[kZipOwnExtraSize];
    ZipMakeOwnExtra(encryption, m_zip->GetKeyLength(), ownExtra);
    if (!RewriteLocalHeader(out, headerOffset, header, ownEncryption ? ownExtra : nullptr)) {
        log.LogError("Failed to rewrite local file header");
        return false;
    }
    MarkWritten(std::move(cache), args);
    return true;
}

bool ClsZipEntry2::WriteNewCentral(Output* out, LogBase& log)
{
    if (!m_cache) {
        log.LogError(m_kind == kData ? "No data object while writing Zip data directory entry"
                                     : "No cache setup for writing file directory entry");
        return false;
    }
    if (m_zip == nullptr) {
        log.LogError("No Zip back-pointer for writing file directory entry");
        return false;
    }
    if (!m_name || m_name->GetLength() == 0) {
        log.LogError(m_kind == kData ? "Failed to write AltData dir entry (2)"
                                     : "No filename while writing Zip file directory entry");
        return false;
    }
    ZipCentralRecord record;
    record.versionMadeBy = m_kind == kData ? 0 : 20;
    // Some extractors read every name from a FAT host in the OEM code page, flag or not; a
    // UTF-8 name is therefore marked as coming from an NTFS host, whose attributes are the same.
    if (m_cache->header.flags & kZipFlagUtf8) record.versionMadeBy |= WORD(kZipHostNtfs << 8);
    // Bit 0 tells a reader that the content is probably text; either the name or m_textFlag can
    // set it.
    record.internalAttributes = WORD(ZipIsTextName(m_name->GetText()) || m_textFlag ? 1 : 0);
    record.externalAttributes = m_cache->externalAttributes;
    return WriteCentralRecord(out, record, log);
}

// Shared by new and mapped entries. The caller must have checked m_cache and sets the maker's
// version and the attributes; the fields that the cached local header also holds are overwritten
// here, so that the two headers agree.
bool ClsZipEntry2::WriteCentralRecord(Output* out, ZipCentralRecord& record, LogBase& log) const
{
    const ZipLocalHeader& header = m_cache->header;
    record.versionNeeded = header.versionNeeded;
    record.flags = header.flags;
    record.method = header.method;
    record.dosTime = header.dosTime;
    record.dosDate = header.dosDate;
    record.crc = header.crc;
    record.compressedSize = header.compressedSize;
    record.uncompressedSize = header.uncompressedSize;
    record.nameLength = header.nameLength;
    // Schemes 1 to 3 keep their extra field in the local header alone.
    record.extraLength = WORD(m_cache->hasAesExtra ? kZipAesExtraSize : 0);
    const unsigned commentLength = m_comment ? unsigned(m_comment->GetLength()) : 0;
    // A comment of 70000 bytes is cut to 65535, the most that 16 bits can state. The same number
    // drives the write below, so length field and bytes agree.
    record.commentLength = WORD(commentLength > 0xFFFF ? 0xFFFF : commentLength);
    record.localHeaderOffset = m_cache->headerOffset;
    unsigned char bytes[kZipCentralRecordSize];
    record.Store(bytes);
    bool ok = ZipWriteAll(out, bytes, sizeof(bytes))
        && ZipWriteAll(out, m_cache->nameBytes.GetData(), m_cache->nameBytes.GetSize());
    if (ok && m_cache->hasAesExtra) ok = ZipWriteAll(out, m_cache->aesExtra, kZipAesExtraSize);
    if (ok && record.commentLength > 0) ok = ZipWriteAll(out, m_comment->GetText(), record.commentLength);
    if (!ok) log.LogError("Failed to write central directory record");
    return ok;
}

bool ClsZipEntry2::WriteMappedEntry(Output* out, ZipEntryWriteArgs& args)
{
    LogBase& log = *args.log;
    m_state &= (unsigned char)~kWritten;
    m_cache.reset();
    if (!m_walked || m_zip == nullptr) {
        log.LogError("Internal Error: cannot write mapped entry");
        return false;
    }
    // The bytes come from the archive the zip was opened from, so it must still be readable while
    // the new one is written.
    MemoryData* view = args.pool ? args.pool->GetView(m_zip->GetOpenedPath().GetText(), &log) : nullptr;
    if (view == nullptr) {
        log.LogError("Failed to access data to write mapped Zip entry.");
        return false;
    }
    const ZipWalkEntry& source = *m_walked;
    const bool directory = IsDirectory();
    const bool sourceAes = source.m_encryption == 4;
    const bool sourceOwn = IsOwnEncryption(source.m_encryption);
    const bool sourceTraditional = source.IsTraditionallyEncrypted() && !sourceAes;
    const WORD sourceMethod = sourceAes ? source.m_aesMethod : source.m_local.method;
    const DWORD sourceCompressed = source.CompressedSize();
    // With a data descriptor the local header usually holds 0 for the CRC, so the descriptor comes
    // first, then the central record, and the local header is the last resort.
    const DWORD sourceCrc = source.m_hasDescriptor ? source.m_descriptorCrc
        : source.m_matched                        ? source.m_central.crc
                                                  : source.m_local.crc;

    auto cache = std::make_unique<ZipEntryCache>();
    torvane::StringBuffer name;
    StoredName(name);
    bool utf8Name = false;
    ZipEncodeName(name.GetText(), args.codePage, cache->nameBytes, &utf8Name);
    // The bytes were read as they stand, so they keep the flag they were read with (D402).
    utf8Name = (source.m_local.flags & kZipFlagUtf8) != 0;
    if (cache->nameBytes.GetSize() == 0 || cache->nameBytes.GetSize() > 0xFFFF) {
        log.LogError("Internal Error: cannot write mapped entry");
        return false;
    }
    // Without its AES block an entry of method 99 can be neither decrypted nor copied readably.
    if (!directory && source.m_local.method == kZipMethodAes && !source.m_hasAesExtra) {
        log.LogError("AES encrypted entry has no AES extra field");
        log.LogDataQuotedPrintable("filename", name.GetText());
        return false;
    }
    // Without a matching central record nothing is known of the attributes, since the local header
    // has no field for them.
    cache->externalAttributes = source.m_matched ? source.m_central.externalAttributes : 0;

    ZipLocalHeader& header = cache->header;
    header.versionNeeded = source.m_local.versionNeeded;
    header.dosTime = source.m_local.dosTime;
    header.dosDate = source.m_local.dosDate;
    header.nameLength = WORD(cache->nameBytes.GetSize());

    std::int64_t headerOffset = 0;
    if (!LocalHeaderOffset(out, log, &headerOffset)) return false;
    cache->headerOffset = DWORD(headerOffset);

    // A folder takes this way whatever the encryption, as it has no data to protect.
    if (directory || SameProtection(source, *m_zip)) {
        // Copied as it stands: the compressed (and encrypted) bytes pass unchanged.
        // D250: the check byte of a traditional header made for a descriptor is the DOS time's, so
        // such an entry keeps the flag and gets its descriptor again, or no reader takes the password.
        const bool keepDescriptor = !directory && sourceTraditional && source.m_encryption == 0
            && (source.m_local.flags & kZipFlagDescriptor) != 0;
        // The descriptor flag is dropped because CRC and sizes now stand in the header itself: for
        // a plain entry, 0x0808 (descriptor and UTF-8) becomes 0x0800. For a traditional one that
        // keeps it, header and descriptor both hold the values.
        header.flags = WORD((source.m_local.flags & ~(kZipFlagDescriptor | kZipFlagUtf8)) | (utf8Name ? kZipFlagUtf8 : 0)
                            | (keepDescriptor ? kZipFlagDescriptor : 0));
        header.method = directory ? kZipMethodStored : source.m_local.method;
        header.crc = directory ? 0 : sourceCrc;
        header.compressedSize = directory ? 0 : sourceCompressed;
        header.uncompressedSize = directory ? 0 : source.UncompressedSize();
        const unsigned char* ownExtra = nullptr;
        // Other extra fields of the source are not carried over; extraLength counts just the one
        // chosen here.
        if (!directory && sourceAes && source.m_hasAesExtra) {
            cache->hasAesExtra = true;
            std::memcpy(cache->aesExtra, source.m_aesExtra, kZipAesExtraSize);
        } else if (!directory && sourceOwn && source.m_localExtra.GetSize() == kZipOwnExtraSize) {
            ownExtra = source.m_localExtra.GetData();
        }
        if (directory) header.flags &= WORD(~kZipFlagEncrypted);
        header.extraLength = WORD(cache->hasAesExtra ? kZipAesExtraSize : ownExtra ? kZipOwnExtraSize : 0);
        if (!WriteLocalPart(out, *cache, ownExtra)) {
            log.LogError("Failed to write local file header");
            return false;
        }
        bool ok = true;
        // A 150000-byte entry goes out as 65536, 65536 and 18928 bytes. Comparing what is left,
        // and not done + kCopyChunk, keeps sizes near 4 GB from overflowing a 32-bit sum.
        for (DWORD done = 0; ok && done < header.compressedSize;) {
            const unsigned take = header.compressedSize - done < kCopyChunk ? header.compressedSize - done : kCopyChunk;
            const unsigned char* bytes = view->GetBytes(source.m_dataOffset + done, take);
            if (bytes == nullptr) {
                log.LogError("Failed to access compressed data (1)");
                return false;
            }
            ok = ZipWriteAll(out, bytes, take);
            done += take;
            if (args.monitor) {
                bool abort = false;
                args.monitor->ConsumeProgress(take, &abort);
            }
        }
        if (ok && keepDescriptor) {
            unsigned char descriptor[16];
            const DWORD fields[4] = { kZipDescriptorSignature, header.crc, header.compressedSize, header.uncompressedSize };
            // The four fields are laid out with the low byte first: byte 5 is the CRC shifted
            // right by 8. These 16 bytes are not part of compressedSize.
            for (int i = 0; i < 16; ++i) descriptor[i] = (unsigned char)(fields[i / 4] >> (8 * (i % 4)));
            ok = ZipWriteAll(out, descriptor, sizeof(descriptor));
        }
        if (!ok) {
            log.LogError("Failed to copy mapped entry data");
            return false;
        }
        MarkWritten(std::move(cache), args);
        return true;
    }

    // Decoded and encoded again: the bytes are held in memory.
    const unsigned char* compressed = sourceCompressed > 0 ? view->GetBytes(source.m_dataOffset, sourceCompressed) : nullptr;
    if (sourceCompressed > 0 && compressed == nullptr) {
        log.LogError("Failed to access compressed data (1)");
        return false;
    }
    const int encryption = m_zip->GetEncryption();
    const bool targetAes = encryption == 4;
    const bool targetOwn = IsOwnEncryption(encryption);
    const bool targetTraditional = encryption == 0 && m_zip->GetTraditional();
    const bool sourceDeflated = sourceMethod != kZipMethodStored;
    const DWORD plainSize = source.UncompressedSize();
    // Deflated data stays deflated. Stored data stays stored for a plain or AES target but is
    // deflated for a traditional one or schemes 1 to 3.
    WORD method = sourceDeflated || targetTraditional || targetOwn ? kZipMethodDeflated : kZipMethodStored;
    if (plainSize == 0 && !targetAes) method = kZipMethodStored;

    header.flags = WORD((targetAes || (targetTraditional && plainSize > 0)) ? kZipFlagEncrypted : 0);
    if (utf8Name) header.flags |= kZipFlagUtf8;
    header.method = targetAes ? kZipMethodAes : method;
    header.extraLength = WORD(targetAes ? kZipAesExtraSize : targetOwn ? kZipOwnExtraSize : 0);
    if (targetAes) {
        cache->hasAesExtra = true;
        ZipMakeAesExtra(m_zip->GetKeyLength(), method, cache->aesExtra);
    }
    const unsigned char placeholder[kZipOwnExtraSize] = {};
    if (!WriteLocalPart(out, *cache, targetOwn ? placeholder : nullptr)) {
        log.LogError("Failed to write local file header");
        return false;
    }

    ZipPipeline pipeline;
    pipeline.SetLevel(m_level);
    pipeline.SetMonitor(args.monitor);
    pipeline.SetOutput(out);
    if (!pipeline.SetSourceMemory(compressed, sourceCompressed)) {
        log.LogError("Failed to access compressed data (1)");
        return false;
    }
    pipeline.SetSourceDeflated(sourceDeflated);
    pipeline.SetCompress(method != kZipMethodStored);
    const ZipCryptParams& opened = m_zip->GetOpenedParams();
    // Two passwords are in play: the one the archive was opened with undoes the old protection,
    // and the zip's current one, set below, makes the new.
    pipeline.SetSourcePassword(opened.m_password.GetText());
    if (sourceAes || sourceOwn) {
        pipeline.SetSourceEncrypted(true);
        pipeline.SetSourceEncryption(source.m_encryption, source.m_keyLength);
    } else if (sourceTraditional) {
        // The traditional scheme has a check byte to test the password by. It is the high byte of
        // the CRC, or of the DOS time when the entry was made with a descriptor, hence these three
        // values.
        pipeline.SetSourceTraditional(true, sourceCrc, source.m_local.dosTime,
                                      (source.m_local.flags & kZipFlagDescriptor) != 0);
    }
    pipeline.m_encryption = encryption;
    pipeline.m_traditional = targetTraditional;
    pipeline.m_keyLength = m_zip->GetKeyLength();
    pipeline.SetPassword(m_zip->GetPassword().GetText());
    unsigned crc = 0;
    if (!pipeline.Run(&crc, &log)) {
        log.LogDataQuotedPrintable("filename", name.GetText());
        return false;
    }
    header.crc = targetAes ? 0 : crc;
    header.compressedSize = pipeline.GetCompressedSize();
    header.uncompressedSize = pipeline.GetUncompressedSize();
    unsigned char ownExtra[kZipOwnExtraSize];
    ZipMakeOwnExtra(encryption, m_zip->GetKeyLength(), ownExtra);
    if (!RewriteLocalHeader(out, headerOffset, header, targetOwn ? ownExtra : nullptr)) {
        log.LogError("Failed to rewrite local file header");
        return false;
    }
    MarkWritten(std::move(cache), args);
    return true;
}

bool ClsZipEntry2::WriteMappedCentral(Output* out, LogBase& log)
{
    if (!m_cache) {
        log.LogError("Internal error: No cache setup for writing mapped directory entry");
        return false;
    }
    if (m_zip == nullptr) {
        log.LogError("Internal error: No Zip back-pointer for writing mapped directory entry");
        return false;
    }
    if (!m_walked) {
        log.LogError("Internal error: NULL walk entry for writing mapped directory entry");
        return false;
    }
    ZipCentralRecord record;
    if (m_walked->m_matched) {
        // Starting from the old record keeps the maker's version and the internal and external
        // attributes; WriteCentralRecord then replaces the fields the new local header decides.
        record = m_walked->m_central;
    } else {
        record.versionMadeBy = 20;
        record.externalAttributes = IsDirectory() ? kZipAttributeDirectory : 0;
    }
    // The old record may name a later disk of a split archive; the new archive is a single output.
    record.diskStart = 0;
    return WriteCentralRecord(out, record, log);
}
