/*
 * Reads a borrowed file handle in chunks and can scan forward to a four-byte signature. UseHandle
 * must come first, since a source without a handle counts as being at its end. ReadChunk reports
 * progress to the monitor and drops the handle once a read yields nothing; a failed read keeps the
 * handle and records the error, so the two outcomes stay distinct.
 */
#include "components/foundation/FileDataSource.h"

#include "components/foundation/LogBase.h"
#include "components/foundation/ProgressMonitor.h"
#include "components/foundation/StringBuffer.h"
#include "platform/base/File.h"
#include "platform/base/LastError.h"

#include <cstring>
#include <vector>

void FileDataSource::UseHandle(HANDLE handle, bool /*ignored*/)
{
    m_handle = handle;
    m_readError = 0;
}

bool FileDataSource::ReadChunk(void* buffer, DWORD maxCount, DWORD* outCount, LogBase* log)
{
    if (outCount)
        *outCount = 0;
    if (maxCount == 0 || !buffer)
        return false;
    if (m_handle == INVALID_HANDLE_VALUE)
        return true;

    DWORD got = 0;
    bool readOk = ReadFile(m_handle, buffer, maxCount, &got, nullptr) != FALSE;
    // The error code is taken at once, because the monitor and log calls below could overwrite it.
    DWORD error = readOk ? ERROR_SUCCESS : GetLastError();
    if (readOk && got == 0) {
        m_handle = INVALID_HANDLE_VALUE;
        return true;
    }

    bool aborted = false;
    if (got > 0 && m_monitor) {
        m_monitor->ConsumeProgress(got, &aborted);
        if (aborted && log)
            log->LogInfo("Aborted by application");
    }
    // Set before the failure and abort returns, so the caller learns of bytes already in its
    // buffer even when the result is false.
    if (outCount)
        *outCount = got;
    m_bytesDelivered += got;

    // A failed read is not the end of the file: the caller must not take a truncated copy for
    // the whole.
    if (!readOk) {
        m_readError = error;
        if (log) {
            torvane::StringBuffer text;
            text.AppendSystemErrorText(error);
            log->LogError(text.GetText());
            log->LogError("Failed to read from file");
        }
        return false;
    }
    return !aborted;
}

bool FileDataSource::SeekAbsolute(std::int64_t position, LogBase* /*log*/)
{
    // After ReadChunk has met the end the handle is gone, so seeking back does not revive the
    // source; that takes another UseHandle.
    if (m_handle == INVALID_HANDLE_VALUE)
        return true;
    LARGE_INTEGER distance {};
    distance.QuadPart = position;
    return SetFilePointerEx(m_handle, distance, nullptr, FILE_BEGIN) != FALSE;
}

bool FileDataSource::SeekRelative(std::int64_t /*offset*/, LogBase* log)
{
    if (log)
        log->LogError("Cannot seek relative on non-owned file handle");
    return false;
}

namespace {

DWORD ReadLittleEndian32(const unsigned char* bytes)
{
    // Each byte is widened before shifting, so the top one cannot run into an int's sign bit.
    // Bytes 01 02 03 04 give 0x04030201.
    return DWORD(bytes[0]) | (DWORD(bytes[1]) << 8) | (DWORD(bytes[2]) << 16) | (DWORD(bytes[3]) << 24);
}

} // namespace

bool FileDataSource::SkipPastSignature(DWORD signature, DWORD* skipped, LogBase* /*log*/)
{
    if (skipped)
        *skipped = 0;
    if (m_handle == INVALID_HANDLE_VALUE)
        return false;

    std::vector<unsigned char> block(kSignatureBlockSize);
    DWORD held = 0;
    if (!ReadFile(m_handle, block.data(), kSignatureBlockSize, &held, nullptr) || held < 4)
        return false;

    DWORD passed = 0;
    DWORD at = 0;
    for (;;) {
        for (; at + 4 <= held; ++at, ++passed) {
            if (ReadLittleEndian32(block.data() + at) != signature)
                continue;
            // Give back what was read beyond the signature.
            LARGE_INTEGER back {};
            // With 20000 bytes held and the signature at offset 100, the pointer moves back 19896
            // bytes, to offset 104 of the block, and skipped becomes 100.
            back.QuadPart = -std::int64_t(held - at - 4);
            if (!SetFilePointerEx(m_handle, back, nullptr, FILE_CURRENT))
                return false;
            if (skipped)
                *skipped = passed;
            return true;
        }
        // Fewer than four bytes left: keep them and refill after them.
        DWORD rest = held - at;
        std::memmove(block.data(), block.data() + at, rest);
        DWORD got = 0;
        if (!ReadFile(m_handle, block.data() + rest, kSignatureBlockSize - rest, &got, nullptr) || got == 0)
            return false;
        // The three bytes kept from the previous block now lead the new one, so a signature split
        // across two reads is still found. The passed count runs on across refills.
        held = rest + got;
        at = 0;
    }
}
