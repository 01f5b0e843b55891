/*
 * Turns one entry's source bytes into the bytes stored for it in an archive: Run decodes the
 * source, then encodes it for the target, and notes CRC and sizes on the way. The data travels as
 * a current source, either m_memory or the file at m_sourcePath, with m_sourceDeflated telling its
 * form. A step with an intermediate result in a file writes it to a Scratch, and
 * UseScratchAsSource makes that the source of the next step. The source, its flags and the output
 * must be set before Run.
 */
#include "components/zip/ZipPipeline.h"

#include "components/crypto/SymmetricById.h"
#include "components/foundation/FileSys.h"
#include "components/foundation/LogBase.h"
#include "components/foundation/OutputFile.h"
#include "components/foundation/XString.h"
#include "components/zip/PipelineHelp.h"
#include "components/zip/PwdProtect.h"
#include "components/zip/WinZipAes.h"
#include "components/zip/ZipFileSource.h"
#include "components/zip/ZipFormat.h"
#include "platform/base/File.h"
#include "platform/base/LastError.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Shared by the whole process and read afresh by each inflate; the default is the largest size a
// 32-bit field can hold.
std::atomic<std::uint64_t> g_inflateLimit { 0xFFFFFFFFull };

// Takes bytes up to a limit and refuses the write that would pass it, so that an entry that
// inflates past the 32-bit sizes of the format stops there instead of being produced first.
class CappedOutput : public Output {
public:
    CappedOutput(Output* inner, std::uint64_t cap)
        : m_inner(inner)
        , m_cap(cap)
    {
    }
    bool Exceeded() const { return m_exceeded; }

    DWORD Write(const void* buffer, DWORD itemSize, DWORD count, ProgressMonitor* monitor) override
    {
        if (!Admit(std::uint64_t(itemSize) * count))
            return 0;
        DWORD written = m_inner->Write(buffer, itemSize, count, monitor);
        m_taken += std::uint64_t(written) * itemSize;
        return written;
    }
    DWORD Write64(const void* buffer, std::uint64_t itemSize, DWORD count, ProgressMonitor* monitor) override
    {
        if (!Admit(itemSize * count))
            return 0;
        DWORD written = m_inner->Write64(buffer, itemSize, count, monitor);
        m_taken += std::uint64_t(written) * itemSize;
        return written;
    }
    // Seeking leaves m_taken alone: the limit applies to bytes written, not to the position
    // reached.
    bool SeekToEnd() override { return m_inner->SeekToEnd(); }
    bool Seek(DWORD position) override { return m_inner->Seek(position); }
    DWORD Tell() override { return m_inner->Tell(); }
    bool Seek64(std::int64_t position) override { return m_inner->Seek64(position); }
    std::int64_t Tell64() override { return m_inner->Tell64(); }
    void Rewind() override { m_inner->Rewind(); }
    void CopyContents(DataBuffer& out) override { m_inner->CopyContents(out); }
    DataBuffer* GetDataBuffer() override { return m_inner->GetDataBuffer(); }

private:
    bool Admit(std::uint64_t bytes)
    {
        // Compares against what is left instead of adding, because m_taken + bytes could wrap; the
        // first test keeps m_cap - bytes from wrapping too. With a cap of 10 and 8 taken, 2 more
        // bytes pass (8 > 8 is false) and 3 are refused (8 > 7). A refusal sticks, so even a later
        // write of 1 byte returns 0.
        if (bytes > m_cap || m_taken > m_cap - bytes)
            m_exceeded = true;
        return !m_exceeded;
    }

    Output* m_inner;
    std::uint64_t m_cap;
    std::uint64_t m_taken = 0;
    bool m_exceeded = false;
};

} // namespace

// A file in the system's temporary folder that is deleted with this object.
class ZipPipeline::Scratch {
public:
    Scratch() = default;
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch()
    {
        CloseOutput();
        if (m_path.GetLength() > 0) FileSys::DeleteFileUtf8(m_path.GetText(), nullptr);
    }

    // Creates the file for writing; false (logged with the given text) when it cannot be made.
    bool Create(const char* baseName, LogBase& log, const char* failureText)
    {
        // Scratch files hold decrypted entries: made new and readable by this user only. Another
        // process may take the same free name between the check and the open, so a name that
        // exists by then is passed over for the next one.
        int fd = -1;
        for (int attempt = 0; attempt < 10000 && fd < 0; ++attempt) {
            m_path.Clear();
            if (!FileSys::UniqueTempFileName(baseName, m_path)) {
                log.LogError(failureText);
                return false;
            }
            fd = ::open(m_path.GetText(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) {
            log.LogError(failureText);
            log.LogDataQuotedPrintable("tempFilename", m_path.GetText());
            // The name was not claimed, so it is forgotten: the destructor would otherwise delete
            // a file that belongs to someone else.
            m_path.Clear();
            return false;
        }
        ::close(fd);
        bool opened = false;
        // The descriptor served to claim the name; writing goes through a handle opened by path.
        // If this open fails, m_path stays set so that the destructor removes the file just made.
        m_handle = OutputFile::CreateFileUtf8(m_path.GetText(), &opened, &log);
        if (!opened) {
            log.LogError(failureText);
            log.LogDataQuotedPrintable("tempFilename", m_path.GetText());
            return false;
        }
        m_output = std::make_unique<OutputFile>(m_handle);
        return true;
    }
    Output* GetOutput() { return m_output.get(); }
    void CloseOutput()
    {
        // The OutputFile was built on m_handle, so it goes first. A second call finds no output
        // and an invalid handle, which lets the destructor follow an earlier close.
        m_output.reset();
        CloseHandleIfValid(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }
    const char* Path() const { return m_path.GetText(); }

private:
    torvane::StringBuffer m_path;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    std::unique_ptr<OutputFile> m_output;
};

ZipPipeline::ZipPipeline() = default;

// 0 restores the default limit rather than forbidding output.
void ZipPipeline::SetInflateLimitForTesting(std::uint64_t bytes) { g_inflateLimit.store(bytes ? bytes : 0xFFFFFFFFull); }

// Defined here because deleting what m_scratch holds needs the complete Scratch type.
ZipPipeline::~ZipPipeline() = default;

// m_scratch tells whose file m_sourcePath names: it is null until UseScratchAsSource puts a
// scratch path there.
bool ZipPipeline::OpenSource(ZipFileSource& file)
{
    if (file.Open(m_sourcePath.GetText())) return true;
    // The caller's own file, not a scratch file of ours: why it could not be read is its to tell.
    if (!m_scratch) m_sourceError = GetLastError();
    return false;
}

// Also called after good reads: a zero code changes nothing, so the open error noted by OpenSource
// survives the call AesToTarget makes after a failed open.
void ZipPipeline::NoteReadError(const ZipFileSource& file)
{
    // A bad sector or a dropped network mount fails a read after a good open.
    if (!m_scratch && file.ReadError() != 0) m_sourceError = file.ReadError();
}

void ZipPipeline::SetSourceFile(const char* utf8Path)
{
    m_sourcePath.SetText(utf8Path ? utf8Path : "");
    m_sourceIsFile = true;
}

// A size of 0 succeeds without looking at bytes, so null is fine there; null with any other size
// fails. On failure the old memory source is gone already.
bool ZipPipeline::SetSourceMemory(const void* bytes, unsigned size)
{
    m_memory.Empty();
    m_sourceIsFile = false;
    if (size == 0) return true;
    if (bytes == nullptr || !m_memory.EnsureCapacity(size + 4)) return false;
    return m_memory.Append(bytes, size);
}

void ZipPipeline::SetSourceTraditional(bool on, unsigned crc, unsigned dosTime, bool descriptor)
{
    m_sourceTraditional = on;
    m_sourceCrc = crc;
    m_sourceDosTime = dosTime;
    m_sourceDescriptor = descriptor;
}

// The copy brings the target's own m_traditional with it, so the flag is set afterwards. Passing
// false keeps password protection out of inner steps such as writing a scratch file;
// TraditionalWithCrcFirst alone passes true.
void ZipPipeline::PrepareHelp(PipelineHelp& help, bool traditional) const
{
    help.copy(*this);
    help.m_traditional = traditional;
    help.SetMonitor(m_monitor);
}

// Moves the pipeline on by one stage. The output is closed first so that the next step reads a
// finished file. Replacing m_scratch deletes the scratch file of the stage before, so call this
// only when that one is no longer needed. m_sourceEmpty is cleared because it spoke of the earlier
// source; a scratch file of no bytes is opened like any other.
void ZipPipeline::UseScratchAsSource(std::unique_ptr<Scratch> scratch, bool deflated)
{
    scratch->CloseOutput();
    m_sourcePath.SetText(scratch->Path());
    m_sourceIsFile = true;
    m_sourceEmpty = false;
    m_sourceDeflated = deflated;
    m_memory.Release();
    m_scratch = std::move(scratch);
}

// The CRC handed out stays 0 on failure. Both halves may swap the source path and flags for those
// of a scratch file, which is deleted before returning, so the source has to be set again before
// another run.
bool ZipPipeline::Run(unsigned* crcOut, LogBase* log)
{
    LogNull nullLog;
    LogBase& l = log != nullptr ? *log : nullLog;
    if (crcOut) *crcOut = 0;
    m_crc = 0;
    m_uncompressed = 0;
    m_compressed = 0;
    m_sourceError = 0;
    if (m_out == nullptr) {
        l.LogError("Internal error: missing output object!");
        return false;
    }
    const std::int64_t start = m_out->Tell64();
    bool ok = DecodeSource(l) && EncodeTarget(l);
    const std::int64_t end = m_out->Tell64();
    // The stored size is how far the target advanced, with anything encryption added: 100 to 350
    // gives 250. An advance that does not fit 32 bits leaves 0.
    if (end >= start && std::uint64_t(end - start) <= 0xFFFFFFFFull) m_compressed = DWORD(end - start);
    m_scratch.reset();
    if (ok && crcOut) *crcOut = m_crc;
    return ok;
}

// ---- Source decoding ----

bool ZipPipeline::DecodeSource(LogBase& log)
{
    if (m_sourceEncrypted && m_sourceEncryption == 4) return AesDecrypt(log);
    if (m_sourceEncrypted && m_sourceEncryption >= 1 && m_sourceEncryption <= 3) return OwnDecrypt(log);
    if (m_sourceTraditional) return TraditionalDecrypt(log);
    return true;
}

bool ZipPipeline::AesDecrypt(LogBase& log)
{
    if (m_sourceIsFile) {
        log.LogError("Source is AES encrypted, but not in memory");
        return false;
    }
    DataBuffer plain;
    bool badPassword = false;
    bool badAuthentication = false;
    WinZipAes aes;
    if (!aes.Decrypt(m_memory.GetData(), m_memory.GetSize(), m_sourcePassword.GetText(),
                     ZipAesStrengthForKeyBits(m_sourceKeyLength), &plain, &log, &badPassword, &badAuthentication)) {
        log.LogError("Failed to decrypt AES entry data");
        return false;
    }
    m_memory.TakeOver(plain);
    // For a deflated source this would be the compressed size; the inflate that follows in
    // EncodeTarget sets the count then.
    if (!m_sourceDeflated) m_uncompressed = m_memory.GetSize();
    return true;
}

bool ZipPipeline::OwnDecrypt(LogBase& log)
{
    // The entry is a deflate stream around the enciphered (deflated) data.
    const bool outerDeflated = m_sourceDeflated;
    // Undoes CompressPath step by step: this inflate leaves enciphered bytes in a scratch file,
    // the decryption gives deflated bytes in a second one, and the last inflate gives the plain
    // data in a third, replacing the CRC and size noted for the outer stream.
    if (outerDeflated && !InflateToScratch(log, "Failed to inflate to temp for AES decryption")) return false;
    // Still in memory means the source was not deflated, since the inflate above turns it into a
    // file.
    if (!m_sourceIsFile) {
        DataBuffer plain;
        if (!SymmetricDecryptBytes(m_sourceEncryption, m_sourceKeyLength, m_sourcePassword.GetText(),
                                   m_memory.GetData(), int(m_memory.GetSize()), plain)) {
            log.LogError("Failed to AES decrypt source data");
            return false;
        }
        m_memory.TakeOver(plain);
        m_sourceDeflated = outerDeflated;
    } else {
        auto scratch = std::make_unique<Scratch>();
        if (!scratch->Create("tvFile.dat", log, "Failed to create temporary output file")) return false;
        // The decryption is given the path, not this output, so the handle is closed; the object
        // lives on to delete the file.
        scratch->CloseOutput();
        if (!SymmetricDecryptFile(m_sourceEncryption, m_sourceKeyLength, m_sourcePassword.GetText(),
                                  m_sourcePath.GetText(), scratch->Path(), m_monitor, log)) {
            log.LogError("Failed to AES decrypt file");
            log.LogDataQuotedPrintable("encryptedFile", m_sourcePath.GetText());
            return false;
        }
        UseScratchAsSource(std::move(scratch), outerDeflated);
    }
    if (m_sourceDeflated && !InflateToScratch(log, "Failed to inflate to temp for AES decryption")) return false;
    return true;
}

bool ZipPipeline::TraditionalDecrypt(LogBase& log)
{
    if (m_sourceIsFile) {
        log.LogError("Source is password-protected, but not in memory");
        return false;
    }
    // The encryption header in front of the data takes 12 bytes; exactly 12 means an entry without
    // data bytes.
    if (m_memory.GetSize() < 12) {
        log.LogError("Source is password-protected, but less than 12 bytes");
        return false;
    }
    PwdProtect keys;
    keys.SetPassword(m_sourcePassword.GetText());
    keys.InitKeys();
    if (!keys.CheckHeader(m_memory.GetData(), m_sourceDosTime, m_sourceCrc, m_sourceDescriptor)) {
        log.LogError("Password incorrect for password-protected Zip");
        return false;
    }
    auto scratch = std::make_unique<Scratch>();
    if (!scratch->Create("tvZ.dat", log, "Failed to open temp file (1)")) return false;
    PipelineHelp help;
    PrepareHelp(help, false);
    // The cipher's keys change with each byte, so the object that has gone through the header must
    // also decrypt the rest, from byte 12 on.
    if (!help.DecryptMemoryToOutput(m_memory.GetData() + 12, m_memory.GetSize() - 12, scratch->GetOutput(), &keys)) {
        log.LogError("Failed to password-decode data");
        return false;
    }
    const bool deflated = m_sourceDeflated;
    UseScratchAsSource(std::move(scratch), deflated);
    if (deflated) return InflateToScratch(log, "Failed to create temporary output file");
    return true;
}

// ---- Target encoding ----

bool ZipPipeline::EncodeTarget(LogBase& log)
{
    const bool aesSource = m_sourceEncrypted && m_sourceEncryption == 4;
    if (!m_sourceDeflated) return m_compress ? CompressPath(log) : StorePath(log);
    if (!m_compress) return InflateToTarget(log);
    // Own-cipher and traditional sources come out of decoding inflated. An AES source may still be
    // deflated; it is inflated here so that the compress path works on the plain bytes and can
    // take their CRC and count.
    if (aesSource) {
        if (!InflateToScratch(log, "Failed to create temporary output file")) return false;
        return CompressPath(log);
    }
    return RecompressPath(log);
}

bool ZipPipeline::CompressPath(LogBase& log)
{
    if (m_encryption == 4) return DeflateToScratch(log) && AesToTarget(log, false);
    // The own ciphers get a second deflate around the enciphered bytes, the form OwnDecrypt
    // undoes. That last step overwrites m_crc and m_uncompressed, which then describe the
    // enciphered bytes, because those are what the outer stream inflates to.
    if (m_encryption >= 1 && m_encryption <= 3) return DeflateToScratch(log) && OwnEncrypt(log) && DeflateToTarget(log);
    if (m_traditional) return TraditionalWithCrcFirst(log);
    return DeflateToTarget(log);
}

bool ZipPipeline::StorePath(LogBase& log)
{
    if (m_encryption == 4) return AesToTarget(log, true);
    if (m_encryption >= 1 && m_encryption <= 3) return OwnEncrypt(log) && Store(log);
    return Store(log);
}

// CompressPath expects undeflated input, so a new cipher or password means inflating first;
// otherwise the data would be deflated once too often.
bool ZipPipeline::RecompressPath(LogBase& log)
{
    if (m_encryption == 4) {
        if (m_sourceIsFile) {
            log.LogError("Internal Error: source should not be a file (24)");
            return false;
        }
        return InflateToScratch(log, "Failed to create temporary output file") && CompressPath(log);
    }
    // The own ciphers encipher deflated data (the compress path), which is what their decoding
    // expects: enciphering the inflated bytes would give an entry that cannot be read back (D339).
    if ((m_encryption >= 1 && m_encryption <= 3) || m_traditional)
        return InflateToScratch(log, "Failed to create temporary output file") && CompressPath(log);
    // Already deflated and plain: the compressed bytes pass unchanged.
    return Store(log);
}

// ---- Basic steps ----

bool ZipPipeline::Store(LogBase& log)
{
    PipelineHelp help;
    PrepareHelp(help, false);
    DWORD crc = 0;
    DWORD count = 0;
    if (m_sourceIsFile) {
        // The path is not opened; CRC and size keep the zeros set by Run.
        if (m_sourceEmpty) return true;
        ZipFileSource file;
        if (!OpenSource(file)) {
            log.LogError("Failed to open file for reading (4)");
            return false;
        }
        if (!help.CopySourceWithCrc(file.Source(), m_out, &crc, &count)) {
            NoteReadError(file);
            log.LogError("Failed to copy data into the Zip");
            return false;
        }
    } else {
        if (!help.CopyMemoryWithCrc(m_memory.GetData(), m_memory.GetSize(), m_out, &crc)) {
            log.LogError("Failed to copy data into the Zip");
            return false;
        }
        count = m_memory.GetSize();
    }
    m_crc = crc;
    m_uncompressed = count;
    return true;
}

bool ZipPipeline::DeflateToTarget(LogBase& log)
{
    PipelineHelp help;
    PrepareHelp(help, false);
    DWORD crc = 0, compressed = 0, uncompressed = 0;
    bool ok;
    // An empty file goes to the memory branch, so its path is not opened but the deflater still
    // runs. The compressed count is not kept, since Run measures the target.
    if (m_sourceIsFile && !m_sourceEmpty) {
        ZipFileSource file;
        if (!OpenSource(file)) {
            log.LogError("Failed to open file for reading (5)");
            return false;
        }
        ok = help.DeflateSourceToOutput(file.Source(), m_out, &crc, &compressed, &uncompressed, m_level);
        NoteReadError(file);
    } else {
        ok = help.DeflateMemoryToOutput(m_memory.GetData(), m_memory.GetSize(), m_out, &crc, &compressed,
                                        &uncompressed, m_level);
    }
    if (!ok) {
        log.LogError("Failed to deflate data into the Zip");
        return false;
    }
    m_crc = crc;
    m_uncompressed = uncompressed;
    return true;
}

bool ZipPipeline::DeflateToScratch(LogBase& log)
{
    // An empty file becomes an empty memory source without a scratch file; the encryption step
    // that follows then takes its memory branch.
    if (m_sourceIsFile && m_sourceEmpty) {
        m_sourceIsFile = false;
        m_memory.Empty();
        m_uncompressed = 0;
        m_crc = 0;
        return true;
    }
    auto scratch = std::make_unique<Scratch>();
    if (!scratch->Create("tvZ.dat", log, "Failed to open temp file (2)")) return false;
    PipelineHelp help;
    PrepareHelp(help, false);
    DWORD crc = 0, compressed = 0, uncompressed = 0;
    bool ok;
    if (m_sourceIsFile) {
        ZipFileSource file;
        if (!OpenSource(file)) {
            log.LogError("Failed to open file for reading (6)");
            return false;
        }
        ok = help.DeflateSourceToOutput(file.Source(), scratch->GetOutput(), &crc, &compressed, &uncompressed, m_level);
        NoteReadError(file);
    } else {
        ok = help.DeflateMemoryToOutput(m_memory.GetData(), m_memory.GetSize(), scratch->GetOutput(), &crc, &compressed,
                                        &uncompressed, m_level);
    }
    if (!ok) {
        log.LogError("Failed to deflate to temp file");
        log.LogDataQuotedPrintable("tempFilename", scratch->Path());
        return false;
    }
    m_crc = crc;
    m_uncompressed = uncompressed;
    UseScratchAsSource(std::move(scratch), true);
    return true;
}

bool ZipPipeline::InflateToScratch(LogBase& log, const char* failureText)
{
    auto scratch = std::make_unique<Scratch>();
    if (!scratch->Create("tvZ.dat", log, "Failed to create temporary output file")) return false;
    PipelineHelp help;
    PrepareHelp(help, false);
    DWORD crc = 0;
    CappedOutput capped(scratch->GetOutput(), g_inflateLimit.load());
    const bool ok = m_sourceIsFile
        ? help.InflateFileToOutput(m_sourcePath.GetText(), &capped, &crc)
        : help.InflateMemoryToOutput(m_memory.GetData(), m_memory.GetSize(), &capped, &crc);
    // Asked before ok, so that an entry stopped by the limit is logged as too large and not as a
    // failed inflate.
    if (capped.Exceeded()) {
        log.LogError("Inflated data too large for 32-bit zip.");
        return false;
    }
    if (!ok) {
        log.LogError(failureText);
        log.LogError("Failed to inflate entry data");
        return false;
    }
    const std::int64_t size = scratch->GetOutput()->Tell64();
    if (size < 0 || size > std::int64_t(0xFFFFFFFFll)) {
        log.LogError("Inflated data too large for 32-bit zip.");
        return false;
    }
    m_crc = crc;
    m_uncompressed = DWORD(size);
    // The old source is let go at this point and no earlier: the inflate was reading it, and on
    // the failures above it stays while the half-written file is deleted.
    UseScratchAsSource(std::move(scratch), false);
    return true;
}

bool ZipPipeline::InflateToTarget(LogBase& log)
{
    PipelineHelp help;
    PrepareHelp(help, false);
    DWORD crc = 0;
    // The target may already hold other data, so the size is an advance, not a position: 500 to
    // 1700 gives 1200. After a failure, bytes already let through stay in the target.
    const std::int64_t start = m_out->Tell64();
    CappedOutput capped(m_out, g_inflateLimit.load());
    const bool ok = m_sourceIsFile
        ? help.InflateFileToOutput(m_sourcePath.GetText(), &capped, &crc)
        : help.InflateMemoryToOutput(m_memory.GetData(), m_memory.GetSize(), &capped, &crc);
    if (capped.Exceeded()) {
        log.LogError("Inflated data too large for 32-bit zip.");
        return false;
    }
    if (!ok) {
        log.LogError("Failed to inflate entry data");
        return false;
    }
    m_crc = crc;
    m_uncompressed = DWORD(m_out->Tell64() - start);
    return true;
}

bool ZipPipeline::OwnEncrypt(LogBase& log)
{
    const char* password = m_password.GetText();
    // The source is in memory here when it was stored from memory or when DeflateToScratch turned
    // an empty file into one; otherwise it is a file.
    if (!m_sourceIsFile) {
        DataBuffer encrypted;
        if (!SymmetricEncryptBytes(m_encryption, m_keyLength, password, m_memory.GetData(), int(m_memory.GetSize()),
                                   encrypted)) {
            log.LogError("Failed to AES encrypt source data");
            return false;
        }
        m_memory.TakeOver(encrypted);
        m_sourceDeflated = false;
        return true;
    }
    auto scratch = std::make_unique<Scratch>();
    if (!scratch->Create("tvAes.dat", log, "Failed to create temporary output file")) return false;
    scratch->CloseOutput();
    if (!SymmetricEncryptFile(m_encryption, m_keyLength, password, m_sourcePath.GetText(), scratch->Path(), m_monitor,
                              log)) {
        log.LogError("Failed to AES encrypt source file data");
        return false;
    }
    UseScratchAsSource(std::move(scratch), false);
    return true;
}

// plainCountIsUncompressed is true when the bytes to encrypt are the entry's data itself. After a
// deflate it is false: 1000 bytes deflated to 300 give a plain count of 300, and m_uncompressed
// keeps the 1000 that DeflateToScratch noted.
bool ZipPipeline::AesToTarget(LogBase& log, bool plainCountIsUncompressed)
{
    WinZipAes aes;
    const int strength = ZipAesStrengthForKeyBits(m_keyLength);
    unsigned plain = 0;
    bool ok;
    if (m_sourceIsFile && !m_sourceEmpty) {
        ZipFileSource file;
        ok = OpenSource(file) && aes.EncryptSource(file.Source(), m_password.GetText(), strength, m_out, &log, &plain);
        NoteReadError(file);
    } else {
        ok = aes.EncryptMemory(m_memory.GetData(), m_memory.GetSize(), m_password.GetText(), strength, m_out, &log);
        plain = m_memory.GetSize();
    }
    if (!ok) {
        log.LogError("Failed to AES encrypt entry data");
        return false;
    }
    if (plainCountIsUncompressed) m_uncompressed = plain;
    // Entries of AES vendor version 2, the one ZipMakeAesExtra writes, carry a zero CRC and rely
    // on their authentication code instead.
    m_crc = 0;
    return true;
}

// The encryption header holds a check value taken from the CRC and stands before the data, so the
// CRC must be known before the first byte goes out. The source is therefore deflated twice: once
// to find the CRC with nothing sent to the target, once with encryption on.
bool ZipPipeline::TraditionalWithCrcFirst(LogBase& log)
{
    PipelineHelp help;
    PrepareHelp(help, false);
    DWORD crc = 0;
    if (m_sourceIsFile && !m_sourceEmpty) {
        ZipFileSource file;
        if (!OpenSource(file)) {
            log.LogError("Failed to open file for reading (7)");
            return false;
        }
        if (!help.DeflateSourceForCrc(file.Source(), &crc, m_level)) {
            NoteReadError(file);
            log.LogError("Failed to deflate to find CRC for password-protected Zip");
            return false;
        }
    } else if (!help.DeflateMemoryForCrc(m_memory.GetData(), m_memory.GetSize(), &crc, m_level)) {
        log.LogError("Failed to deflate from memory to find CRC for password-protected Zip");
        return false;
    }
    PipelineHelp encrypting;
    PrepareHelp(encrypting, true);
    encrypting.m_crcForHeader = crc;
    DWORD compressed = 0, uncompressed = 0, written = 0;
    bool ok;
    if (m_sourceIsFile && !m_sourceEmpty) {
        ZipFileSource file;
        ok = OpenSource(file)
            && encrypting.DeflateSourceToOutput(file.Source(), m_out, &written, &compressed, &uncompressed, m_level);
        NoteReadError(file);
    } else {
        ok = encrypting.DeflateMemoryToOutput(m_memory.GetData(), m_memory.GetSize(), m_out, &written, &compressed,
                                              &uncompressed, m_level);
    }
    if (!ok) {
        log.LogError("Failed to deflate password-protected data");
        return false;
    }
    // Takes the first pass's value, the one given to the header, rather than the CRC returned in
    // written.
    m_crc = crc;
    m_uncompressed = uncompressed;
    return true;
}
