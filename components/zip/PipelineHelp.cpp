/*
 * Connects a source, one processing stage and a sink for each zip data step, runs them and hands
 * back checksum and sizes. The file and memory variants wrap their input in a source and share the
 * source variant or a local helper. Deflate, decrypt and copy go through RunStage, while inflate
 * drives InflateState2 straight into a FileDataSink. Results count only when the call returns
 * true, as output may already have been written before a failure shows.
 */
#include "components/zip/PipelineHelp.h"

#include "components/foundation/DataBuffer.h"
#include "components/foundation/FileDataSource.h"
#include "components/foundation/LogBase.h"
#include "components/zip/DataPipeline.h"
#include "components/zip/DataProcessor.h"
#include "components/zip/DataSink.h"
#include "components/foundation/DataSource.h"
#include "components/zip/InflateState2.h"
#include "components/zip/ZipFileSource.h"

#include <cstdint>

namespace {

// Input buffer size, in bytes, for the pipeline stages.
constexpr DWORD kStageInput = 60000;
// Compressed files larger than this many bytes are streamed; smaller ones, and one of exactly this
// size, are loaded whole.
constexpr std::int64_t kStreamThreshold = 4000000;

void Store(DWORD* out, DWORD value)
{
    // Callers pass null for results they do not want.
    if (out) *out = value;
}

bool Fits32(std::uint64_t value) { return value <= 0xFFFFFFFFull; }

// Win32 calls report failure as either of these two values, depending on the function.
bool ValidHandle(HANDLE file) { return file != INVALID_HANDLE_VALUE && file != nullptr; }

// Runs the stage alone, from the source into the sink.
bool RunStage(DataProcessor& stage, DataSource* source, DataSink* sink, ProgressMonitor* monitor)
{
    // The stage, source and sink are joined by plain pointers and stay the caller's, so they must
    // live until Run returns.
    stage.SetSource(source);
    stage.SetNext(sink);
    DataPipeline pipeline;
    pipeline.AddStage(&stage);
    return pipeline.Run(monitor);
}

// The sink the decoder writes into: through the output, keeping the CRC-32 of the plain bytes.
void PrepareInflateSink(FileDataSink& sink, Output* out, ProgressMonitor* monitor)
{
    // InflateState2 offers no checksum, so the sink has to compute it from the bytes passing
    // through.
    sink.SetComputeCrc(true);
    sink.SetOutput(out);
    sink.SetMonitor(monitor);
}

} // namespace

bool PipelineHelp::DeflateSourceToOutput(DataSource* source, Output* out, DWORD* crc, DWORD* compressedSize,
                                         DWORD* uncompressedSize, int level)
{
    // Clearing first means the early returns leave zeros. The failures after the run leave the
    // values already stored.
    Store(crc, 0);
    Store(compressedSize, 0);
    Store(uncompressedSize, 0);
    if (source == nullptr) return false;
    // The source's reads are what report progress and carry an abort back; a caller's source
    // keeps its own monitor when this run has none.
    if (m_monitor != nullptr) source->SetMonitor(m_monitor);

    FileDataSink sink;
    sink.SetOutput(out);
    DeflateProcessor stage(level);
    // Hands the ZipCryptParams part of this object to the stage, which has to happen before the
    // run.
    stage.copy(*this);
    if (!stage.AllocInputBuffer(kStageInput) || !RunStage(stage, source, &sink, m_monitor)) return false;

    Store(crc, stage.GetCrc());
    Store(compressedSize, stage.GetCompressedSize());
    Store(uncompressedSize, stage.BytesWritten());
    // Sizes the 32-bit fields cannot hold would be recorded wrapped.
    if (!Fits32(stage.Uncompressed64()) || !Fits32(stage.Compressed64())) return false;
    // The sink keeps its own record of refused writes, so it is asked in addition to the
    // pipeline's result.
    return !sink.WriteFailed();
}

bool PipelineHelp::DeflateFileToOutput(HANDLE file, Output* out, DWORD* crc, DWORD* compressedSize,
                                       DWORD* uncompressedSize, int level)
{
    // Cleared here as well, because a bad handle or null output returns before
    // DeflateSourceToOutput could do it.
    Store(crc, 0);
    Store(compressedSize, 0);
    Store(uncompressedSize, 0);
    if (!ValidHandle(file) || out == nullptr) return false;
    FileDataSource source;
    source.UseHandle(file);
    return DeflateSourceToOutput(&source, out, crc, compressedSize, uncompressedSize, level);
}

bool PipelineHelp::DeflateMemoryToOutput(const void* data, DWORD size, Output* out, DWORD* crc,
                                         DWORD* compressedSize, DWORD* uncompressedSize, int level)
{
    Store(crc, 0);
    Store(compressedSize, 0);
    Store(uncompressedSize, 0);
    // A null block of size 0 passes as empty input; null with a size does not.
    if ((data == nullptr && size > 0) || out == nullptr) return false;
    MemoryDataSource source(data, size);
    return DeflateSourceToOutput(&source, out, crc, compressedSize, uncompressedSize, level);
}

namespace {

bool DeflateForCrc(const ZipCryptParams& params, DataSource* source, DWORD* crc, int level, ProgressMonitor* monitor)
{
    // The whole deflate runs, but its compressed bytes go to a NullDataSink and only the checksum
    // is kept.
    NullDataSink sink;
    DeflateProcessor stage(level);
    stage.copy(params);
    if (!stage.AllocInputBuffer(kStageInput) || !RunStage(stage, source, &sink, monitor)) return false;
    Store(crc, stage.GetCrc());
    return true;
}

} // namespace

bool PipelineHelp::DeflateFileForCrc(HANDLE file, DWORD* crc, int level)
{
    Store(crc, 0);
    if (!ValidHandle(file)) return false;
    FileDataSource source;
    source.UseHandle(file);
    return DeflateSourceForCrc(&source, crc, level);
}

bool PipelineHelp::DeflateSourceForCrc(DataSource* source, DWORD* crc, int level)
{
    Store(crc, 0);
    if (source == nullptr) return false;
    // The monitor goes to the pipeline alone here; the source is not given it.
    return DeflateForCrc(*this, source, crc, level, m_monitor);
}

bool PipelineHelp::DeflateMemoryForCrc(const void* data, DWORD size, DWORD* crc, int level)
{
    Store(crc, 0);
    if (data == nullptr && size > 0) return false;
    MemoryDataSource source(data, size);
    return DeflateForCrc(*this, &source, crc, level, m_monitor);
}

namespace {

bool RunDecrypt(DataSource* source, Output* out, PwdProtect* decryptor, ProgressMonitor* monitor)
{
    FileDataSink sink;
    sink.SetOutput(out);
    ZipDecodeProcessor stage;
    if (!stage.AllocInputBuffer(kStageInput)) return false;
    // The decryptor is passed on in the state it arrives in. No password is set and no 12-byte
    // header is checked here, so the caller has to bring the keys to the right point first.
    stage.SetDecryptor(decryptor);
    return RunStage(stage, source, &sink, monitor) && !sink.WriteFailed();
}

} // namespace

bool PipelineHelp::DecryptSourceToOutput(DataSource* source, Output* out, PwdProtect* decryptor)
{
    if (source == nullptr || out == nullptr || decryptor == nullptr) return false;
    return RunDecrypt(source, out, decryptor, m_monitor);
}

bool PipelineHelp::DecryptMemoryToOutput(const void* data, DWORD size, Output* out, PwdProtect* decryptor)
{
    if ((data == nullptr && size > 0) || out == nullptr || decryptor == nullptr) return false;
    MemoryDataSource source(data, size);
    // This source is local, so nobody else could have given it a monitor. DecryptSourceToOutput
    // leaves a caller's source as it is.
    source.SetMonitor(m_monitor);
    return RunDecrypt(&source, out, decryptor, m_monitor);
}

namespace {

bool RunCopy(const ZipCryptParams& params, DataSource* source, Output* out, DWORD* crc, DWORD* byteCount,
             ProgressMonitor* monitor)
{
    FileDataSink sink;
    sink.SetOutput(out);
    CrcProcessor stage;
    stage.copy(params);
    if (!stage.AllocInputBuffer(kStageInput) || !RunStage(stage, source, &sink, monitor)) return false;
    Store(crc, stage.GetCrc());
    Store(byteCount, stage.BytesOut());
    // Tested after the copy, so a result past 32 bits fails the call although the bytes have
    // already gone to the output.
    if (!Fits32(stage.BytesOut64())) return false;
    return !sink.WriteFailed();
}

} // namespace

bool PipelineHelp::CopyFileWithCrc(HANDLE file, Output* out, DWORD* crc, DWORD* byteCount)
{
    Store(crc, 0);
    Store(byteCount, 0);
    // The output is not tested here because CopySourceWithCrc does it.
    if (!ValidHandle(file)) return false;
    FileDataSource source;
    source.UseHandle(file);
    return CopySourceWithCrc(&source, out, crc, byteCount);
}

bool PipelineHelp::CopySourceWithCrc(DataSource* source, Output* out, DWORD* crc, DWORD* byteCount)
{
    Store(crc, 0);
    Store(byteCount, 0);
    if (source == nullptr || out == nullptr) return false;
    // Passed on without the null test of DeflateSourceToOutput, so a null monitor reaches the
    // source too.
    source->SetMonitor(m_monitor);
    return RunCopy(*this, source, out, crc, byteCount, m_monitor);
}

bool PipelineHelp::CopyMemoryWithCrc(const void* data, DWORD size, Output* out, DWORD* crc)
{
    Store(crc, 0);
    if ((data == nullptr && size > 0) || out == nullptr) return false;
    MemoryDataSource source(data, size);
    source.SetMonitor(m_monitor);
    // This variant reports no byte count; the null is skipped by Store.
    return RunCopy(*this, &source, out, crc, nullptr, m_monitor);
}

bool PipelineHelp::InflateMemoryToOutput(const void* data, DWORD size, Output* out, DWORD* crc)
{
    Store(crc, 0);
    // Null data is refused even with size 0, unlike in the deflate and copy variants. A non-null
    // block of size 0 decodes nothing and succeeds.
    if (data == nullptr || out == nullptr) return false;
    FileDataSink sink;
    PrepareInflateSink(sink, out, m_monitor);
    InflateState2 decoder;
    decoder.SetSink(&sink);
    decoder.InflateBlock(static_cast<const BYTE*>(data), size);
    if (decoder.Failed() || sink.WriteFailed()) return false;
    // Reached only after a full decode and accepted writes, so on failure the caller keeps the 0
    // stored at the start.
    Store(crc, sink.GetCrc());
    return true;
}

bool PipelineHelp::InflateFileToOutput(const char* utf8Path, Output* out, DWORD* crc)
{
    Store(crc, 0);
    if (utf8Path == nullptr || out == nullptr) return false;
    ZipFileSource file;
    if (!file.Open(utf8Path)) return false;

    FileDataSink sink;
    PrepareInflateSink(sink, out, m_monitor);
    InflateState2 decoder;
    decoder.SetSink(&sink);
    if (file.Size() > kStreamThreshold) {
        DWORD leftOver = 0;
        // False means the decoder had no memory for its input buffer. Bad data shows up in
        // Failed() below, and the leftover count is not needed for a file.
        if (!decoder.InflateFromSource(file.Source(), &leftOver)) return false;
    } else {
        // The file was opened to learn its size; it is closed before LoadFile opens the same path
        // again.
        file.Close();
        DataBuffer whole;
        if (!whole.LoadFile(utf8Path, nullptr)) return false;
        decoder.InflateBlock(whole.GetData(), whole.GetSize());
    }
    // Both branches meet here, since InflateBlock returns nothing and InflateFromSource can return
    // true for a corrupt stream.
    if (decoder.Failed() || sink.WriteFailed()) return false;
    Store(crc, sink.GetCrc());
    return true;
}

bool PipelineHelp::InflateSourceToOutput(DataSource* source, Output* out, LogBase* log, DWORD* leftOver, DWORD* crc)
{
    Store(crc, 0);
    Store(leftOver, 0);
    if (out == nullptr) {
        if (log) log->LogError("Cannot inflate from data source, no output object");
        return false;
    }
    if (source == nullptr) return false;
    FileDataSink sink;
    PrepareInflateSink(sink, out, m_monitor);
    InflateState2 decoder;
    decoder.SetSink(&sink);
    DWORD left = 0;
    if (!decoder.InflateFromSource(source, &left)) {
        if (log) log->LogError("Failed when inflating from data source..");
        return false;
    }
    // Stored ahead of the failure checks, so the caller learns how far the source was read past
    // the stream even when false is returned.
    Store(leftOver, left);
    // The decoder stops at a refused write too; name the real cause.
    if (sink.WriteFailed()) {
        if (log) log->LogError("Failed to inflate from data source because sink write failed.");
        return false;
    }
    if (decoder.Failed()) {
        if (log) log->LogError("Failed to inflate from data source (2)");
        return false;
    }
    Store(crc, sink.GetCrc());
    return true;
}
