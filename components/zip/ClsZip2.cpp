/*
 * Holds the entries of a zip archive and writes or reads the archive as a whole. WriteZip checks
 * the encryption settings, then sends the entries to memory or to a temporary file that replaces
 * the target only when complete. The writing core first settles the stored names, then writes the
 * entries, the central directory and the end record, each step relying on flags the one before has
 * set. OpenZip goes the other way: it walks the file, takes over its encryption settings, checks
 * the password against the archive comment and turns each record into an entry. The entries are
 * counted references, given up in ClearContents.
 */
#include "components/zip/ClsZip2.h"

#include "components/crypto/SymmetricById.h"
#include "components/foundation/DataBuffer.h"
#include "components/foundation/FileSys.h"
#include "components/foundation/OutputFile.h"
#include "components/foundation/ProgressMonitor.h"
#include "components/foundation/XString.h"
#include "components/zip/ClsZipEntry2.h"
#include "components/zip/OutputDataBuffer.h"
#include "components/zip/SfxConfig.h"
#include "components/zip/ZipCallback.h"
#include "components/zip/ZipSystem.h"
#include "components/zip/ZipWalk.h"
#include "platform/base/CodePage.h"
#include "platform/base/File.h"
#include "platform/base/FileAtomicWriter.h"
#include "platform/base/LastError.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Atomic, so that archives made on several threads still get different ids.
std::atomic<int> g_nextZipId {1};

// A character's position is its 6-bit value; encoding indexes the table and decoding searches it.
const char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void AppendBase64(const unsigned char* bytes, unsigned n, torvane::StringBuffer& out)
{
    // Missing bytes of the last group count as zero and their digits become '='. The single byte
    // 0x41 gives "QQ==", and no bytes give no text.
    for (unsigned i = 0; i < n; i += 3) {
        const unsigned a = bytes[i];
        const unsigned b = i + 1 < n ? bytes[i + 1] : 0;
        const unsigned c = i + 2 < n ? bytes[i + 2] : 0;
        out.AppendChar(kBase64Digits[a >> 2]);
        out.AppendChar(kBase64Digits[((a & 3) << 4) | (b >> 4)]);
        out.AppendChar(i + 1 < n ? kBase64Digits[((b & 15) << 2) | (c >> 6)] : '=');
        out.AppendChar(i + 2 < n ? kBase64Digits[c & 63] : '=');
    }
}

// False for a character outside the alphabet or a length that is not a whole number of groups.
bool DecodeBase64(const char* text, unsigned n, DataBuffer& out)
{
    out.Empty();
    if (n % 4 != 0) return false;
    for (unsigned i = 0; i < n; i += 4) {
        unsigned value = 0;
        int padding = 0;
        for (unsigned k = 0; k < 4; ++k) {
            const char c = text[i + k];
            unsigned digit = 0;
            if (c == '=') {
                // Padding may stand only in the last group and only in its third or fourth place.
                if (i + 4 != n || k < 2) return false;
                ++padding;
            } else {
                // Once padding has begun, a digit may not follow, so "QQ=A" is refused.
                if (padding > 0) return false;
                // strchr also finds the zero that ends the table, so a zero character has to be
                // refused separately or it would pass as digit 64.
                const char* at = std::strchr(kBase64Digits, c);
                if (c == '\0' || at == nullptr) return false;
                digit = unsigned(at - kBase64Digits);
            }
            value = (value << 6) | digit;
        }
        // The four digits make 24 bits, and each '=' takes one byte off the end. "QQ==" gives
        // 0x410000 with two paddings, so only 0x41 is appended.
        const unsigned char group[3] = {(unsigned char)(value >> 16), (unsigned char)(value >> 8), (unsigned char)value};
        out.Append(group, unsigned(3 - padding));
    }
    return true;
}

// The default code is read at the moment of the call, so such a call must come straight after the
// failing one. When other steps lie between, the code has to be saved and passed in.
void LogSystemError(LogBase& log, DWORD code = GetLastError())
{
    torvane::StringBuffer text;
    text.AppendSystemErrorText(code);
    log.LogData("osError", text.GetText());
}

// The archive's file output, noting the system's reason of the first write that came short (a
// full disk): the steps after it overwrite the thread's last error.
class ReasonNotingOutput : public Output {
public:
    explicit ReasonNotingOutput(Output& inner)
        : m_inner(inner)
    {
    }
    DWORD FirstWriteError() const { return m_error; }

    DWORD Write(const void* buffer, DWORD itemSize, DWORD count, ProgressMonitor* monitor) override
    {
        return Noted(m_inner.Write(buffer, itemSize, count, monitor), count);
    }
    DWORD Write64(const void* buffer, std::uint64_t itemSize, DWORD count, ProgressMonitor* monitor) override
    {
        return Noted(m_inner.Write64(buffer, itemSize, count, monitor), count);
    }
    bool SeekToEnd() override { return m_inner.SeekToEnd(); }
    bool Seek(DWORD position) override { return m_inner.Seek(position); }
    DWORD Tell() override { return m_inner.Tell(); }
    bool Seek64(std::int64_t position) override { return m_inner.Seek64(position); }
    std::int64_t Tell64() override { return m_inner.Tell64(); }
    void Rewind() override { m_inner.Rewind(); }

private:
    DWORD Noted(DWORD written, DWORD count)
    {
        // Only the first short write is noted, and at once, while the thread's last error still
        // belongs to it. Zero means that no error has been noted.
        if (written < count && m_error == 0) m_error = GetLastError();
        return written;
    }

    // Not owned: the wrapped output has to outlive this object.
    Output& m_inner;
    DWORD m_error = 0;
};

bool IsRemovedOrDiscarded(const ClsZipEntry2& entry, bool discardPaths)
{
    return entry.GetKind() == ClsZipEntry2::kRemoved || (discardPaths && entry.IsDirectory());
}

// Names given to callbacks use '\' separators.
std::string CallbackName(const ClsZipEntry2& entry)
{
    std::string name = entry.GetName() ? entry.GetName() : "";
    for (char& c : name)
        if (c == '/') c = '\\';
    return name;
}

// The entries a write leaves out, and a name of its own for each file whose stored name an
// earlier entry has (D495): an entry that names nothing inside the archive ("./", "/" of another
// tool's archive) and a second folder entry of one name are left out, as is a file added twice
// under one name; another file gets " (2)", " (3)", ... before its extension, the first such name
// no other entry has, as delivery names do (D191). Each is named in the log.
std::vector<bool> PlanStoredNames(const ClsZip2& zip, LogBase& log)
{
    // Works in two passes. The first collects the names of all entries that will be written, so
    // that a name made up in the second cannot clash with an entry further down the list.
    const int n = zip.GetEntryCount();
    std::vector<bool> leaveOut(std::size_t(n), false);
    std::vector<std::string> keys(static_cast<std::size_t>(n));
    std::vector<bool> live(std::size_t(n), false);
    std::set<std::string> taken;
    for (int i = 0; i < n; ++i) {
        ClsZipEntry2* entry = zip.GetEntry(i);
        if (entry == nullptr || IsRemovedOrDiscarded(*entry, zip.GetDiscardPaths())) continue;
        live[std::size_t(i)] = true;
        // Clears the name given by an earlier write, so that StoredName starts from the entry's
        // own name and numbers do not pile up.
        entry->SetDistinctName(torvane::StringBuffer());
        torvane::StringBuffer name;
        entry->StoredName(name);
        std::string key(name.GetText(), std::size_t(name.GetLength()));
        // A file entry of a folder learns it is one only when written.
        if (!key.empty() && key.back() != '/' && entry->IsFolder()) key += '/';
        keys[std::size_t(i)] = key;
        taken.insert(key);
    }
    struct Seen {
        int first;    // the entry that keeps the name
        int next = 2; // the number the next entry of the name tries first
    };
    std::map<std::string, Seen> seen;
    for (int i = 0; i < n; ++i) {
        if (!live[std::size_t(i)]) continue;
        ClsZipEntry2* entry = zip.GetEntry(i);
        const std::string& own = keys[std::size_t(i)];
        const char* given = entry->GetName() ? entry->GetName() : "";
        if (own.empty()) {
            leaveOut[std::size_t(i)] = true;
            log.LogInfo("Left out an entry whose name names nothing inside the archive");
            log.LogDataQuotedPrintable("entryName", given);
            continue;
        }
        // The first entry of a name keeps it; try_emplace changes nothing for the later ones,
        // which go on to the checks below.
        auto found = seen.try_emplace(own, Seen {i});
        if (found.second) continue;
        Seen& same = found.first->second;
        const ClsZipEntry2* first = zip.GetEntry(same.first);
        // The same file means the same source path in two file entries; entries of other kinds
        // with equal names are treated as different content.
        const bool sameFile = entry->GetKind() == ClsZipEntry2::kFile && first->GetKind() == ClsZipEntry2::kFile
            && std::strcmp(entry->GetSourcePath(), first->GetSourcePath()) == 0;
        if (own.back() == '/' || sameFile) {
            leaveOut[std::size_t(i)] = true;
            log.LogInfo(sameFile ? "Left out a file added twice under one name" : "Left out a second folder entry of one name");
            log.LogDataQuotedPrintable("entryName", own.c_str());
            continue;
        }
        const std::size_t slash = own.rfind('/');
        const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
        const std::size_t dot = own.rfind('.');
        // A dot counts only behind the first character of the last name part. "a/b.tar.gz" splits
        // into "a/b.tar" and ".gz", while "a/.profile" and "a.b/c" have no extension.
        const bool hasExtension = dot != std::string::npos && dot > nameStart;
        const std::string stem = hasExtension ? own.substr(0, dot) : own;
        const std::string extension = hasExtension ? own.substr(dot) : std::string();
        std::string candidate;
        // The insert both tests and reserves the name. If "a.txt" comes three times and "a
        // (2).txt" exists, the second becomes "a (3).txt" and the third "a (4).txt". Keeping the
        // next number in the record saves trying the used ones again.
        for (;; ++same.next) {
            candidate = stem + " (" + std::to_string(same.next) + ")" + extension;
            if (taken.insert(candidate).second) break;
        }
        ++same.next;
        entry->SetDistinctName(torvane::StringBuffer(candidate.c_str()));
        log.LogInfo("An entry has the name of an earlier one; it is stored under a name of its own");
        log.LogDataQuotedPrintable("entryName", given);
        log.LogDataQuotedPrintable("sameNameAs", first->GetKind() == ClsZipEntry2::kFile ? first->GetSourcePath()
                                                                                        : (first->GetName() ? first->GetName() : ""));
        log.LogDataQuotedPrintable("storedAs", candidate.c_str());
    }
    return leaveOut;
}

} // namespace

const char* const ClsZip2::kVerifierMarker = "This zip archive was encrypted by the vornalt zip component.";
const char* const ClsZip2::kVerifierAltMarker = ";*.AZ-\r\n-#_#;";
// The text that is encrypted into the archive comment and compared byte for byte on opening.
// Changing it would make the password check fail for archives already written.
const char* const ClsZip2::kVerifierCheckText = "5C0E7A92B4D1F3685C0E7A92B4D1F368";

ClsZip2::ClsZip2(ZipSystem* system)
    : m_id(g_nextZipId++)
    , m_nameCodePage(int(GetOEMCP()))
    , m_sfx(std::make_unique<SfxConfig>())
    , m_system(system)
{
    m_openedParams.m_keyLength = 128;
    m_archivePath.SetText("unnamed.zip");
    m_appendFromDir.SetText(".");
}

ClsZip2::~ClsZip2()
{
    ClearContents();
    m_system = nullptr;
}

ClsZipEntry2* ClsZip2::GetEntry(int index) const { return m_entries.GetAtAs<ClsZipEntry2>(index); }

void ClsZip2::AddEntry(ClsZipEntry2* entry)
{
    // A null entry is ignored. Otherwise the archive takes a reference of its own, which
    // ClearContents gives back.
    if (entry == nullptr) return;
    entry->AddRef();
    m_entries.Append(entry);
    if (m_system != nullptr) m_system->RegisterEntry(entry);
}

bool ClsZip2::NewZip(const XString& path)
{
    BeginPublicCall("NewZip", m_componentCode, false, kZipBuildDate);
    ClearContents();
    m_archivePath.SetText(path.GetUtf8());
    EndPublicCall();
    return true;
}

void ClsZip2::ClearContents()
{
    // Resets the contents only: the archive path, the password and the encryption settings stay,
    // because WriteZip and OpenZip still need them after this call.
    m_sizesDiffer = false;
    for (int i = 0; i < m_entries.GetCount(); ++i) {
        ClsZipEntry2* entry = GetEntry(i);
        if (entry != nullptr) entry->Release();
    }
    m_entries.Forget();
    m_endRecord = ZipEndRecord();
    m_comment.Clear();
    m_openedPath.Clear();
}

void ClsZip2::SetPassword(const char* utf8) { m_password.SetText(utf8 ? utf8 : ""); }

// ---- Writing ----

bool ClsZip2::MakeVerifierComment()
{
    // The check text is encrypted with the password at 256 bits, whatever key length the entries
    // use. The base64 result goes between square brackets after the marker, where
    // CheckVerifierComment looks for it, and replaces any comment set before.
    DataBuffer cipher;
    const char* check = kVerifierCheckText;
    if (!SymmetricEncryptBytes(3, 256, m_password.GetText(), (const unsigned char*)check, int(std::strlen(check)),
                               cipher)) {
        m_log.LogError("Failed to make the password verifier");
        return false;
    }
    torvane::StringBuffer text(kVerifierMarker);
    text.Append("  [");
    AppendBase64(cipher.GetData(), cipher.GetSize(), text);
    text.Append("]");
    m_comment.SetBuffer(text);
    return true;
}

bool ClsZip2::WriteZip(bool reopen, ZipCallback* callback, DataBuffer* memoryTarget)
{
    if (callback != nullptr) callback->SetWriting();
    // A write to memory has no use for the file name, so the name is checked only for a file.
    if (memoryTarget == nullptr && !FileSys::IsValidFileName(m_archivePath.GetText(), &m_log)) return false;

    if (m_encryption >= 1 && m_encryption <= 4) {
        // The key length is checked for encryption ids 1 to 3; id 4 goes without this check and
        // also without the verifier comment.
        if (m_encryption != 4 && m_keyLength != 128 && m_keyLength != 192 && m_keyLength != 256) {
            m_log.LogError("The key length for encrypted Zips must be 128, 192, or 256");
            return false;
        }
        // The own ciphers always need one for their verifier; under AES, entries of an opened
        // archive that are copied as they stand need none.
        bool encrypts = m_encryption != 4;
        for (int i = 0; i < GetEntryCount() && !encrypts; ++i) {
            const ClsZipEntry2* entry = GetEntry(i);
            encrypts = entry != nullptr && entry->NeedsPassword();
        }
        if (m_password.GetLength() == 0 && encrypts) {
            m_log.LogError("A password must be specified for encrypted Zips.");
            return false;
        }
        if (m_encryption != 4 && !MakeVerifierComment()) return false;
    }

    bool allSucceeded = true;
    // A write to memory returns here and keeps the entries, so the same archive can be written
    // again.
    if (memoryTarget != nullptr) return WriteToMemory(callback, &allSucceeded, *memoryTarget) && allSucceeded;
    if (!WriteToFile(callback, &allSucceeded)) return false;

    // The file on disk is now the new archive, so the entries of the old one are dropped. Without
    // `reopen` the object is left empty; with it, the entries are read back from the file just
    // written.
    ClearContents();
    if (reopen && !OpenZip()) return false;
    return allSucceeded;
}

bool ClsZip2::WriteToMemory(ZipCallback* callback, bool* allSucceeded, DataBuffer& target)
{
    // Collected in a buffer of its own first, so a failed write adds nothing to the caller's
    // buffer.
    DataBuffer bytes;
    OutputDataBuffer out(&bytes);
    std::int64_t end = 0;
    if (WriteArchiveToOutput(&out, callback, allSucceeded, &end) != 0) {
        m_log.LogError("Cannot write zip to memory.");
        return false;
    }
    // Output past the end record (a failed last entry) is not part of the archive.
    bytes.SetSize(unsigned(end));
    // The archive is appended: what the target already held stays in front of it.
    return target.Append(bytes.GetData(), bytes.GetSize()) || bytes.GetSize() == 0;
}

bool ClsZip2::WriteToFile(ZipCallback* callback, bool* allSucceeded)
{
    XString path;
    path.SetFromUtf8(m_archivePath.GetText());
    const int result = WriteArchiveTo(path, callback, allSucceeded, nullptr);
    // The code -2 means that no temporary file could be made; other negative results mean that the
    // writing itself failed. The two get different messages.
    if (result == -2) {
        m_log.LogError("Cannot open temporary file");
        return false;
    }
    if (result < 0) {
        m_log.LogError("Cannot write temporary zip.");
        return false;
    }
    return true;
}

int ClsZip2::WriteArchiveTo(const XString& path, ZipCallback* callback, bool* allSucceeded, DataBuffer* memoryTarget)
{
    if (memoryTarget != nullptr) return WriteToMemory(callback, allSucceeded, *memoryTarget) ? 0 : -1;
    const char* target = path.GetUtf8();
    if (target == nullptr) {
        m_log.LogError("Cannot write zip, fileName is null");
        return -1;
    }
    if (*target == '\0') {
        m_log.LogError("Cannot write zip,fileName is empty");
        return -1;
    }
    torvane::StringBuffer folder;
    // A failure is only logged; whether the write can go on is decided by making the temporary
    // file below.
    if (!EnsureParentDirectory(target, folder, &m_log)) {
        m_log.LogError("Unable to create Zip file");
        m_log.LogDataQuotedPrintable("filename", target);
    }

    // The new archive goes to a temporary file beside the target and replaces it only when
    // complete; until then the old archive stays as it was.
    std::unique_ptr<FileAtomicWriter> writer = FileAtomicWriter::Create(std::string_view(target));
    // Tried twice, because the second attempt may succeed under a new temporary name.
    if (!writer) {
        m_log.LogInfo("Retrying with a new temp filename");
        writer = FileAtomicWriter::Create(std::string_view(target));
    }
    if (!writer) {
        m_log.LogError("Failed to open output Zip file");
        m_log.LogDataQuotedPrintable("zipFilename", target);
        LogSystemError(m_log);
        return -2;
    }
    m_log.LogDataQuotedPrintable("tempFile", writer->GetTemporaryPath().c_str());

    std::int64_t end = 0;
    int result;
    bool whole = true;
    DWORD writeError = 0;
    {
        // The inner scope ends both output objects before the handle is cut to length and
        // committed. The write error is copied out first, as it goes with them.
        OutputFile file(writer->GetHandle());
        ReasonNotingOutput out(file);
        result = WriteArchiveToOutput(&out, callback, &whole, &end);
        writeError = out.FirstWriteError();
    }
    if (allSucceeded) *allSucceeded = whole;
    // Why the archive could not be written, in the system's words, for the caller's message.
    if ((result != 0 || !whole) && writeError != 0) LogSystemError(m_log, writeError);
    if (result != 0) {
        writer->Discard();
        return result;
    }
    // An archive that lacks an entry (a full disk, a file that could not be read) is no
    // replacement for the one already there (D338).
    if (!whole) {
        m_log.LogError("Not every entry could be written; the archive already there is kept");
        writer->Discard();
        return -1;
    }
    // SetEndOfFile cuts at the current file position, so the position is set first. If the archive
    // ends at 1,000 but a failed last entry had left bytes up to 5,000, the file shrinks to 1,000.
    LARGE_INTEGER position {};
    position.QuadPart = end;
    if (!SetFilePointerEx(writer->GetHandle(), position, nullptr, FILE_BEGIN) || !SetEndOfFile(writer->GetHandle())) {
        m_log.LogError("Failed to truncate temporary zip");
        LogSystemError(m_log);
        writer->Discard();
        return -1;
    }
    // The target is replaced only here, after every check has passed; each earlier way out leaves
    // the old archive untouched.
    if (!writer->Commit()) {
        m_log.LogDataQuotedPrintable("from_filename", writer->GetTemporaryPath().c_str());
        m_log.LogDataQuotedPrintable("to_filename", target);
        m_log.LogError("Failed to move Zip file");
        LogSystemError(m_log);
        return -1;
    }
    return 0;
}

int ClsZip2::WriteArchiveToOutput(Output* out, ZipCallback* callback, bool* allSucceeded, std::int64_t* endPosition)
{
    if (allSucceeded) *allSucceeded = true;
    if (endPosition) *endPosition = 0;
    m_leftOutAtWrite.clear();
    m_failedSource = SourceProblem();
    // Offsets in a zip count from the start of the archive, so they are taken relative to where
    // the output stood when the writing began.
    const std::int64_t base = out->Tell64();

    // The names must be settled before the first entry is written, because the later steps use
    // them.
    const std::vector<bool> leaveOut = PlanStoredNames(*this, m_log);
    std::int64_t total = 0;
    for (int i = 0; i < m_entries.GetCount(); ++i) {
        const ClsZipEntry2* entry = GetEntry(i);
        if (entry != nullptr && entry->GetKind() != ClsZipEntry2::kRemoved && !leaveOut[std::size_t(i)])
            total += std::int64_t(entry->GetUncompressedSize());
    }
    ProgressMonitor monitor(callback, total);
    MemoryDataPool pool;
    ZipEntryWriteArgs args;
    args.monitor = &monitor;
    args.log = &m_log;
    args.pool = &pool;
    args.codePage = m_nameCodePage;

    bool aborted = false;
    bool anyWritten = false;
    for (int i = 0; i < m_entries.GetCount() && !aborted; ++i) {
        ClsZipEntry2* entry = GetEntry(i);
        if (entry == nullptr || IsRemovedOrDiscarded(*entry, m_discardPaths)) continue;
        // Both marks of an earlier write are cleared before the left-out check. The directory loop
        // does not look at `leaveOut` and relies on such an entry not counting as written.
        entry->SetSkipped(false);
        entry->ClearWritten();
        if (leaveOut[std::size_t(i)]) continue;
        const std::string name = CallbackName(*entry);
        const unsigned size = unsigned(entry->GetUncompressedSize());
        if (callback != nullptr && !entry->IsDirectory()) {
            bool skip = false;
            callback->ToBeZipped(name.c_str(), size, &skip);
            if (skip) {
                // An entry the callback declines is not a failure: it stays out of the directory,
                // and the overall success is not affected.
                entry->SetSkipped(true);
                continue;
            }
        }
        if (!entry->KeepsOwnTextFlag()) entry->SetTextFlag(m_textFlag);
        const std::int64_t start = out->Tell64();
        if (std::uint64_t(start - base) > kZipMaxOffset) {
            m_log.LogError("Zip archive too large: entry offset past 4 GB; the classic zip format cannot hold it");
            return -1;
        }
        if (!entry->zipEntry(out, args)) {
            // Clearing the mark keeps the failed entry out of the central directory, which lists
            // only what was really written.
            entry->ClearWritten();
            // Whatever the failed entry left is overwritten by the next one.
            out->Seek64(start);
            const char* source = entry->GetSourcePath() ? entry->GetSourcePath() : "";
            // A source that has vanished does not spoil the overall success, so the archive can
            // still replace the old one. Any other failure clears the flag, and WriteArchiveTo
            // then keeps the old file.
            if (args.vanished) {
                // Left out, and told to the caller with why (D573).
                m_log.LogDataQuotedPrintable("LeftOutFile", source);
                m_leftOutAtWrite.push_back({ source, args.sourceProblem });
            } else {
                m_log.LogDataQuotedPrintable("FailedFile", entry->GetName() ? entry->GetName() : "");
                // Only the first failure that has a reason is kept for the caller; later ones
                // appear in the log alone.
                if (!args.sourceProblem.empty() && m_failedSource.path.empty())
                    m_failedSource = { source, args.sourceProblem };
                if (allSucceeded) *allSucceeded = false;
            }
        } else {
            anyWritten = true;
        }
        // Looked at after each entry, so an abort leaves the loop with an error before any
        // directory is written.
        if (monitor.IsAborted()) aborted = true;
        if (callback != nullptr && !entry->IsDirectory()) {
            bool abort = false;
            callback->FileZipped(name.c_str(), size, args.compressedSize, &abort);
            if (abort) aborted = true;
        }
    }
    if (aborted) {
        m_log.LogError("Zip aborted.");
        return -1;
    }
    // An archive of nothing would replace the one already there, and be delivered (D316, D573).
    if (!anyWritten && !m_leftOutAtWrite.empty()) {
        m_log.LogError("Every file of the archive was gone when it was written; the archive already there is kept");
        return -1;
    }

    const std::int64_t directoryStart = out->Tell64();
    unsigned count = 0;
    for (int i = 0; i < m_entries.GetCount(); ++i) {
        ClsZipEntry2* entry = GetEntry(i);
        if (entry == nullptr || IsRemovedOrDiscarded(*entry, m_discardPaths)) continue;
        if (!entry->IsWritten() || entry->IsSkipped()) continue;
        // Tested before the record is written: 65,535 entries pass and one more fails, because the
        // end record holds the count in 16 bits.
        if (count == kZipMaxEntries) {
            m_log.LogError("Too many entries: the classic zip format holds at most 65535");
            return -1;
        }
        if (!entry->zipDirEntry(out, m_log, m_nameCodePage)) return -1;
        ++count;
    }
    const std::int64_t directoryEnd = out->Tell64();
    if (std::uint64_t(directoryStart - base) > kZipMaxOffset || directoryEnd - directoryStart > std::int64_t(kZipMaxOffset)) {
        m_log.LogError("Zip archive too large: central directory past 4 GB; the classic zip format cannot hold it");
        return -1;
    }

    ZipEndRecord end;
    // The casts lose nothing, since the count, size and offset were checked against the format's
    // limits above. Both counts are equal because the archive is in one piece.
    end.entriesOnDisk = WORD(count);
    end.entries = WORD(count);
    end.directorySize = DWORD(directoryEnd - directoryStart);
    end.directoryOffset = DWORD(directoryStart - base);
    // The comment length is a 16-bit field, so a longer comment is cut to 65,535 bytes; the same
    // length is used for the text written.
    const unsigned commentLength = unsigned(m_comment.GetLength()) > 0xFFFF ? 0xFFFF : unsigned(m_comment.GetLength());
    end.commentLength = WORD(commentLength);
    unsigned char bytes[kZipEndRecordSize];
    end.Store(bytes);
    if (!ZipWriteAll(out, bytes, sizeof(bytes)) || !ZipWriteAll(out, m_comment.GetText(), commentLength)) {
        m_log.LogError("Failed to write the end of the Zip");
        return -1;
    }
    // Set only on success. The output may hold older bytes beyond this point, which the callers
    // cut off.
    if (endPosition) *endPosition = out->Tell64() - base;
    return 0;
}

// ---- Opening ----

bool ClsZip2::CheckVerifierComment()
{
    // A comment without either marker passes, so for such an archive this step says nothing about
    // the password.
    const bool marked = m_comment.BeginsWith(kVerifierMarker) || m_comment.BeginsWith(kVerifierAltMarker);
    if (!marked) return true;
    const char* text = m_comment.GetText();
    // Neither marker contains a bracket, so the first '[' is the one that opens the base64 text.
    const char* open = std::strchr(text, '[');
    const char* close = open ? std::strchr(open + 1, ']') : nullptr;
    DataBuffer cipher;
    if (open == nullptr || close == nullptr || !DecodeBase64(open + 1, unsigned(close - open - 1), cipher)) {
        m_log.LogError("Invalid Zip file comment.");
        return false;
    }
    // The comment does not say which key length was used, so each is tried in turn. The current
    // setting may repeat one of the others, which costs only another attempt.
    const int lengths[] = {128, 256, 192, m_keyLength};
    const unsigned checkLength = unsigned(std::strlen(kVerifierCheckText));
    for (int bits : lengths) {
        DataBuffer plain;
        // A decryption that fails is just a wrong guess of the key length; the password is refused
        // only after all of them.
        if (!SymmetricDecryptBytes(3, bits, m_password.GetText(), cipher.GetData(), int(cipher.GetSize()), plain))
            continue;
        if (plain.GetSize() == checkLength && std::memcmp(plain.GetData(), kVerifierCheckText, checkLength) == 0)
            return true;
    }
    m_log.LogError("Invalid password (6)");
    return false;
}

bool ClsZip2::OpenZip()
{
    LogContextScope context(m_log, "OpenZip");
    // The old entries go first, so a failed opening leaves an empty archive and not the previous
    // contents.
    ClearContents();
    if (m_system == nullptr) {
        m_log.LogError("Internal error: Zip not contained.");
        return false;
    }
    // These are plain pointers that this method must free: each failure below deletes them, until
    // the loop at the end hands them over one by one.
    ExtPtrArray walked;
    bool sizesDiffer = false;
    if (!ZipWalk::WalkFile(m_archivePath.GetText(), m_log, walked, m_comment, m_endRecord, m_nameCodePage,
                           &sizesDiffer)) {
        walked.DeleteAll();
        ClearContents();
        return false;
    }
    m_sizesDiffer = sizesDiffer;

    // The settings follow the first record with an encryption id, else the first file record.
    // Folders are never encrypted, so an archive of folders alone, like one without records,
    // leaves them as they were: a password given before its first write still protects the files
    // a later write adds (D337). A record without a key length (plain or traditional) keeps the
    // current one, which stays valid for a later password. Any traditionally encrypted record
    // turns the traditional flag on, even behind a plain first record, so that a rewrite never
    // stores such entries unprotected.
    const ZipWalkEntry* chosen = nullptr;
    for (int i = 0; i < walked.GetCount(); ++i) {
        const ZipWalkEntry* entry = walked.GetAtAs<ZipWalkEntry>(i);
        if (entry->m_encryption != 0) {
            chosen = entry;
            break;
        }
        if (chosen == nullptr && !entry->IsDirectory()) chosen = entry;
    }
    if (chosen != nullptr) {
        // A plain file record sets the encryption to none, so opening an unencrypted archive with
        // files in it turns off a setting made earlier.
        m_encryption = chosen->m_encryption;
        if (chosen->m_keyLength != 0) m_keyLength = chosen->m_keyLength;
    }
    for (int i = 0; i < walked.GetCount(); ++i)
        if (walked.GetAtAs<ZipWalkEntry>(i)->IsTraditionallyEncrypted()) m_traditional = true;
    // Comes after the key length is taken over, because that length is among those the check
    // tries.
    if (!CheckVerifierComment()) {
        walked.DeleteAll();
        ClearContents();
        return false;
    }
    // Copies the settings and password as they were on opening, apart from the members a caller
    // may change for the next write.
    m_openedParams.m_encryption = m_encryption;
    m_openedParams.m_keyLength = m_keyLength;
    m_openedParams.m_traditional = m_traditional;
    m_openedParams.SetPassword(m_password.GetText());

    for (int i = 0; i < walked.GetCount(); ++i) {
        // The record gets its owner before the slot is cleared, so at no point do two places own
        // it or none.
        std::unique_ptr<ZipWalkEntry> record(walked.GetAtAs<ZipWalkEntry>(i));
        walked.SetAt(i, nullptr);
        AddEntry(ClsZipEntry2::CreateMappedEntry(this, std::move(record)));
    }
    walked.Forget();
    // Kept whole, so that a later write still finds the entries after the current folder changed,
    // and as the file system resolves it: through "link/../out.zip" the text alone names another
    // file (D403).
    std::string path(m_archivePath.GetText());
    // realpath knows only '/' as a separator, so a path written with '\' has to be converted
    // first.
    for (char& c : path)
        if (c == '\\') c = '/';
    // With a null buffer, realpath allocates the result with malloc, hence the free. If it fails,
    // the full path worked out below is kept instead.
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        m_openedPath.SetText(resolved);
        std::free(resolved);
        return true;
    }
    XString relative, full;
    relative.SetFromUtf8(m_archivePath.GetText());
    FileSys::GetFullPath(relative, full);
    m_openedPath.SetText(full.GetUtf8());
    return true;
}
