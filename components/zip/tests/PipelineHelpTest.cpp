/*
 * Drives PipelineHelp, which moves bytes from a file handle, a path, memory or a data source
 * through deflate, inflate, decryption or a plain copy into an Output, and reports sizes and a
 * CRC. The tests chain these operations into round trips and compare the CRC with zlib's own
 * crc32. They also cover the failure side: aborts, cut input, outputs that stop taking bytes, null
 * arguments and invalid handles. The helpers at the top record log messages and progress, hold
 * read handles and build streams of an exact size.
 */
#include "components/zip/PipelineHelp.h"

#include "components/foundation/DataBuffer.h"
#include "components/foundation/LogBase.h"
#include "components/foundation/OutputFile.h"
#include "components/foundation/ProgressMonitor.h"
#include "components/foundation/DataSource.h"
#include "components/zip/OutputDataBuffer.h"
#include "components/zip/PwdProtect.h"
#include "platform/base/File.h"

#include "DeflateTestSupport.h"
#include "PipelineTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

using namespace pipeline_test;

namespace {

// Reference CRC from zlib, always over the uncompressed bytes; for empty input it is 0.
DWORD Crc(const Bytes& b) { return DWORD(crc32(0, b.data(), uInt(b.size()))); }

class RecordingLog : public LogBase {
public:
    bool LogError(const char* text) override
    {
        // Stores a copy as std::string, so the text stays valid after the caller's buffer is gone.
        errors.push_back(text);
        return true;
    }
    std::vector<std::string> errors;
};

// Opens a file for reading and closes it at the end of the scope.
class ReadHandle {
public:
    explicit ReadHandle(const std::string& path)
        : m_handle(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~ReadHandle()
    {
        // CreateFileA reports failure as INVALID_HANDLE_VALUE, not null. Tests that need a
        // readable file notice a failed open through the operation that gets the handle.
        if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
    }
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// Raw DEFLATE of stored blocks only, so that the stream's size is exact.
Bytes StoredStream(const Bytes& payload)
{
    Bytes out;
    std::size_t at = 0;
    // The body runs at least once, so an empty payload still gives a valid stream of one final
    // block, 01 00 00 FF FF.
    do {
        // 65535 is the most a 16-bit length can hold. A payload of 70000 bytes becomes blocks of
        // 65535 and 4465 bytes, and the stream is 70010 bytes long.
        const std::size_t n = std::min<std::size_t>(65535, payload.size() - at);
        const bool last = at + n == payload.size();
        // The lowest bit marks the final block. The two type bits are 0 for a stored block, and
        // the remaining bits are padding up to the byte boundary.
        out.push_back(last ? 1 : 0);
        // Length and complement go out low byte first: 4465 is 0x1171 and gives 71 11 8E EE.
        out.push_back((unsigned char)n);
        out.push_back((unsigned char)(n >> 8));
        out.push_back((unsigned char)~n);
        out.push_back((unsigned char)(~n >> 8));
        out.insert(out.end(), payload.begin() + std::ptrdiff_t(at), payload.begin() + std::ptrdiff_t(at + n));
        at += n;
    } while (at < payload.size());
    return out;
}

} // namespace

namespace {

// Records the percentages it hears and asks to stop once one reaches stopAt (never for 0).
class PercentRecorder : public ProgressEvent {
public:
    explicit PercentRecorder(int stopAt = 0)
        : m_stopAt(stopAt)
    {
    }
    void OnPercentDone(int percent, bool* abort) override
    {
        percents.push_back(percent);
        // The test for a positive m_stopAt comes first because each percentage reaches 0, which
        // would abort on the first report. The flag is only ever set here, never cleared.
        if (m_stopAt > 0 && percent >= m_stopAt) *abort = true;
    }
    std::vector<int> percents;

private:
    int m_stopAt;
};

} // namespace

// The monitor given to the front end reaches a caller's own source: its reads report progress,
// and an abort asked for there ends the deflate run with false.
TEST(PipelineHelpTest, DeflateFromACallersSourceReportsProgressAndStopsOnAbort)
{
    const Bytes plain = GeneratedSource::Make(600000, 3);
    struct Run {
        bool ok;
        DWORD crc, uncompressed;
        std::size_t delivered;
    };
    const auto deflate = [&](PercentRecorder& recorder) {
        // The monitor is declared before the helper that keeps a pointer to it, so it is destroyed
        // later. Its total is the uncompressed size, since progress is measured on what is read
        // from the source.
        ProgressMonitor monitor(&recorder, std::int64_t(plain.size()));
        PipelineHelp help;
        help.SetMonitor(&monitor);
        MemoryDataSource source(plain.data(), DWORD(plain.size()));
        DataBuffer buffer;
        OutputDataBuffer out(&buffer);
        DWORD crc = 0, compressed = 0, uncompressed = 0;
        const bool ok = help.DeflateSourceToOutput(&source, &out, &crc, &compressed, &uncompressed, 6);
        return Run { ok, crc, uncompressed, std::size_t(source.BytesDelivered()) };
    };
    PercentRecorder recorder;
    const Run whole = deflate(recorder);
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(whole.uncompressed, plain.size());
    EXPECT_EQ(whole.crc, Crc(plain));
    ASSERT_FALSE(recorder.percents.empty());
    EXPECT_EQ(recorder.percents.back(), 100);

    PercentRecorder stopper(10);
    const Run stopped = deflate(stopper);
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.uncompressed, 0u);
    // The source must not have been drained, which shows that the abort takes effect between reads
    // and not just in the final result.
    EXPECT_LT(stopped.delivered, plain.size());
}

TEST(PipelineHelpTest, FilesDeflateToDiskAndInflateBack)
{
    TempDir dir;
    const Bytes plain = GeneratedSource::Make(777777, 21);
    WriteFileBytes(dir.File("in.bin"), plain);

    DWORD crc = 0, compressed = 0, uncompressed = 0;
    {
        ReadHandle in(dir.File("in.bin"));
        bool opened = false;
        HANDLE outHandle = OutputFile::CreateFileUtf8(dir.File("out.deflate").c_str(), &opened, nullptr);
        ASSERT_TRUE(opened);
        OutputFile out(outHandle);
        PipelineHelp help;
        ASSERT_TRUE(help.DeflateFileToOutput(in.Get(), &out, &crc, &compressed, &uncompressed, 6));
        // The handle is closed by hand at this point so that the file can be opened again for
        // reading below.
        CloseHandle(outHandle);
    }
    EXPECT_EQ(crc, Crc(plain));
    EXPECT_EQ(uncompressed, plain.size());
    const Bytes deflated = ReadFileBytes(dir.File("out.deflate"));
    // The reported compressed size has to match what is really on disk.
    EXPECT_EQ(deflated.size(), compressed);

    DataBuffer back;
    OutputDataBuffer backOut(&back);
    DWORD inflatedCrc = 0;
    PipelineHelp help;
    ASSERT_TRUE(help.InflateFileToOutput(dir.File("out.deflate").c_str(), &backOut, &inflatedCrc));
    EXPECT_EQ(inflatedCrc, crc);
    EXPECT_TRUE(BufferBytes(back) == plain);

    // Copy with CRC and deflate-for-CRC agree, and the latter writes nowhere.
    DWORD copyCrc = 0, copied = 0, crcOnly = 0;
    {
        // Each operation gets a new handle, because reading moves the file position and a used
        // handle would continue from where the last run stopped.
        ReadHandle in(dir.File("in.bin"));
        CollectingOutput out;
        ASSERT_TRUE(help.CopyFileWithCrc(in.Get(), &out, &copyCrc, &copied));
        EXPECT_TRUE(out.bytes == plain);
    }
    {
        ReadHandle in(dir.File("in.bin"));
        // The level differs from the first run on purpose: the CRC covers the plain bytes, so 9
        // here, 1 below and 6 above must all agree.
        ASSERT_TRUE(help.DeflateFileForCrc(in.Get(), &crcOnly, 9));
    }
    EXPECT_EQ(copyCrc, crc);
    EXPECT_EQ(crcOnly, crc);
    EXPECT_EQ(copied, plain.size());
    DWORD memoryCrc = 0;
    ASSERT_TRUE(help.DeflateMemoryForCrc(plain.data(), DWORD(plain.size()), &memoryCrc, 1));
    EXPECT_EQ(memoryCrc, crc);
    CollectingOutput copyOut;
    ASSERT_TRUE(help.CopyMemoryWithCrc(plain.data(), DWORD(plain.size()), &copyOut, &memoryCrc));
    EXPECT_EQ(memoryCrc, crc);
}

TEST(PipelineHelpTest, AnEmptyFileDeflatesToTwoBytesOrFourteenEncrypted)
{
    TempDir dir;
    WriteFileBytes(dir.File("empty"), Bytes());
    for (bool traditional : {false, true}) {
        SCOPED_TRACE(traditional);
        ReadHandle in(dir.File("empty"));
        CollectingOutput out;
        PipelineHelp help;
        help.m_traditional = traditional;
        // The password is set in both rounds, but without m_traditional it must have no effect:
        // the output stays at 2 bytes. With it, the 12-byte encryption header comes first, which
        // makes 14.
        help.SetPassword("pw");
        // Starting from 1 proves that the call writes the zeros itself.
        DWORD crc = 1, compressed = 1, uncompressed = 1;
        ASSERT_TRUE(help.DeflateFileToOutput(in.Get(), &out, &crc, &compressed, &uncompressed, 6));
        EXPECT_EQ(crc, 0u);
        EXPECT_EQ(uncompressed, 0u);
        EXPECT_EQ(compressed, traditional ? 14u : 2u);
        EXPECT_EQ(out.bytes.size(), compressed);
    }
}

TEST(PipelineHelpTest, TraditionalEncryptionThroughDeflateAndDecryptStages)
{
    const Bytes plain = GeneratedSource::Make(90000, 5);
    PipelineHelp help;
    help.m_traditional = true;
    help.SetPassword("secret");
    // The encryption header is written ahead of the data and holds a check value from the CRC, so
    // the CRC has to be known before deflating starts.
    help.m_crcForHeader = Crc(plain);
    DataBuffer entry;
    OutputDataBuffer entryOut(&entry);
    DWORD crc = 0, compressed = 0, uncompressed = 0;
    ASSERT_TRUE(help.DeflateMemoryToOutput(plain.data(), DWORD(plain.size()), &entryOut, &crc, &compressed,
                                           &uncompressed, 6));
    // The compressed size includes the 12-byte encryption header.
    EXPECT_EQ(compressed, entry.GetSize());

    PwdProtect dec;
    dec.SetPassword("secret");
    dec.InitKeys();
    // Order matters: InitKeys sets the starting keys, and CheckHeader then runs them over the 12
    // header bytes. Decryption below continues with the same object from byte 12; with fresh keys
    // the result would be garbage.
    ASSERT_TRUE(dec.CheckHeader(entry.GetData(), 0, crc, false));
    DataBuffer deflated;
    OutputDataBuffer deflatedOut(&deflated);
    PipelineHelp plainHelp;
    ASSERT_TRUE(plainHelp.DecryptMemoryToOutput(entry.GetData() + 12, entry.GetSize() - 12, &deflatedOut, &dec));
    // Without a decryptor the call has to fail instead of passing the encrypted bytes on.
    EXPECT_FALSE(plainHelp.DecryptMemoryToOutput(entry.GetData(), entry.GetSize(), &deflatedOut, nullptr));

    DataBuffer back;
    OutputDataBuffer backOut(&back);
    DWORD backCrc = 0;
    ASSERT_TRUE(plainHelp.InflateMemoryToOutput(deflated.GetData(), deflated.GetSize(), &backOut, &backCrc));
    EXPECT_EQ(backCrc, crc);
    EXPECT_TRUE(BufferBytes(back) == plain);

    MemoryDataSource source(entry.GetData(), entry.GetSize());
    CollectingOutput out;
    EXPECT_FALSE(plainHelp.DecryptSourceToOutput(&source, &out, nullptr));
    // The missing decryptor is noticed before any write reaches the output.
    EXPECT_EQ(out.writes, 0);
}

TEST(PipelineHelpTest, InflateFileLoadsUpToFourMillionBytesAndStreamsLarger)
{
    TempDir dir;
    // The two sizes lie on either side of the limit in the test's name, and both must give the
    // same result.
    for (std::size_t total : {std::size_t(4000000), std::size_t(4000001)}) {
        SCOPED_TRACE(total);
        // 62 stored blocks of at most 65,535 bytes: 5 bytes of framing each.
        const Bytes payload = GeneratedSource::Make(total - 62 * 5, unsigned(total));
        const Bytes stream = StoredStream(payload);
        ASSERT_EQ(stream.size(), total);
        const std::string path = dir.File("s" + std::to_string(total));
        WriteFileBytes(path, stream);
        DataBuffer back;
        OutputDataBuffer out(&back);
        DWORD crc = 0;
        PipelineHelp help;
        ASSERT_TRUE(help.InflateFileToOutput(path.c_str(), &out, &crc));
        EXPECT_EQ(crc, Crc(payload));
        EXPECT_TRUE(BufferBytes(back) == payload);
    }
    PipelineHelp help;
    CollectingOutput out;
    DWORD crc = 0;
    EXPECT_FALSE(help.InflateFileToOutput(dir.File("missing").c_str(), &out, &crc));
}

TEST(PipelineHelpTest, InflateFromASourceReportsLeftoverAndLogsEachFailure)
{
    const Bytes plain = GeneratedSource::Make(300000, 6);
    Bytes stream = deflate_test::ZlibDeflate(plain, 6);
    const std::size_t streamSize = stream.size();
    // Bytes after the end of the stream must be reported as left over and must not disturb the
    // result.
    stream.insert(stream.end(), 100, 0xEE);

    {
        MemoryDataSource source(stream.data(), DWORD(stream.size()));
        DataBuffer back;
        OutputDataBuffer out(&back);
        RecordingLog log;
        DWORD left = 0, crc = 0;
        PipelineHelp help;
        ASSERT_TRUE(help.InflateSourceToOutput(&source, &out, &log, &left, &crc));
        EXPECT_EQ(left, 100u);
        EXPECT_EQ(crc, Crc(plain));
        EXPECT_TRUE(BufferBytes(back) == plain);
        EXPECT_TRUE(log.errors.empty());
    }
    struct Case {
        const char* name;
        std::size_t inputSize;
        bool withOutput;
        std::size_t outputLimit;
        const char* error;
    };
    const Case cases[] = {
        {"truncated", streamSize / 2, true, SIZE_MAX, "Failed to inflate from data source (2)"},
        {"no output", streamSize, false, SIZE_MAX, "Cannot inflate from data source, no output object"},
        {"output stops taking bytes", streamSize, true, 50000, "Failed to inflate from data source because sink write failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDataSource source(stream.data(), DWORD(c.inputSize));
        CollectingOutput out(c.outputLimit);
        RecordingLog log;
        // The CRC starts at 7, so the check for 0 shows that a failed call resets it.
        DWORD left = 0, crc = 7;
        PipelineHelp help;
        EXPECT_FALSE(help.InflateSourceToOutput(&source, c.withOutput ? &out : nullptr, &log, &left, &crc));
        EXPECT_EQ(crc, 0u);
        // Exactly one message per failure, compared word for word: rewording an error or logging
        // it at two levels breaks this test.
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_EQ(log.errors[0], c.error);
    }
}

TEST(PipelineHelpTest, AnOutputThatTakesTooLittleOrBadArgumentsFailEveryOperation)
{
    TempDir dir;
    const Bytes plain = GeneratedSource::Make(200000, 17);
    WriteFileBytes(dir.File("in"), plain);
    const Bytes deflated = deflate_test::ZlibDeflate(plain, 6);
    WriteFileBytes(dir.File("in.deflate"), deflated);
    PwdProtect dec;
    dec.SetPassword("x");
    // The decryption entries run over plain data, so their output is meaningless but as long as
    // the input. Only success and the number of bytes matter there.
    dec.InitKeys();
    PipelineHelp help;
    DWORD crc = 0, a = 0, b = 0;

    struct Op {
        const char* name;
        std::function<bool(Output*)> run;
    };
    // The lambdas capture by reference and share the result variables. Handles and sources are
    // created inside each call because a run uses them up. Deflating at level 0 keeps the output
    // about as large as the input, well over the 1000 bytes the short output accepts.
    const Op ops[] = {
        {"DeflateFileToOutput", [&](Output* o) { ReadHandle in(dir.File("in")); return help.DeflateFileToOutput(in.Get(), o, &crc, &a, &b, 0); }},
        {"DeflateMemoryToOutput", [&](Output* o) { return help.DeflateMemoryToOutput(plain.data(), DWORD(plain.size()), o, &crc, &a, &b, 0); }},
        {"DeflateSourceToOutput", [&](Output* o) { MemoryDataSource s(plain.data(), DWORD(plain.size())); return help.DeflateSourceToOutput(&s, o, &crc, &a, &b, 0); }},
        {"DecryptSourceToOutput", [&](Output* o) { MemoryDataSource s(plain.data(), DWORD(plain.size())); return help.DecryptSourceToOutput(&s, o, &dec); }},
        {"DecryptMemoryToOutput", [&](Output* o) { return help.DecryptMemoryToOutput(plain.data(), DWORD(plain.size()), o, &dec); }},
        {"CopyFileWithCrc", [&](Output* o) { ReadHandle in(dir.File("in")); return help.CopyFileWithCrc(in.Get(), o, &crc, &a); }},
        {"CopyMemoryWithCrc", [&](Output* o) { return help.CopyMemoryWithCrc(plain.data(), DWORD(plain.size()), o, &crc); }},
        {"InflateFileToOutput", [&](Output* o) { return help.InflateFileToOutput(dir.File("in.deflate").c_str(), o, &crc); }},
        {"InflateMemoryToOutput", [&](Output* o) { return help.InflateMemoryToOutput(deflated.data(), DWORD(deflated.size()), o, &crc); }},
        {"InflateSourceToOutput", [&](Output* o) { MemoryDataSource s(deflated.data(), DWORD(deflated.size())); return help.InflateSourceToOutput(&s, o, nullptr, &a, &crc); }},
    };
    for (const Op& op : ops) {
        // Each operation runs three times: with an unlimited output it must succeed, which rules
        // out a broken entry in the table, and then with a short output and with none it must
        // fail.
        SCOPED_TRACE(op.name);
        CollectingOutput whole;
        EXPECT_TRUE(op.run(&whole));
        CollectingOutput shortOut(1000);
        EXPECT_FALSE(op.run(&shortOut));
        EXPECT_FALSE(op.run(nullptr));
    }
    CollectingOutput out;
    EXPECT_FALSE(help.DeflateFileToOutput(INVALID_HANDLE_VALUE, &out, &crc, &a, &b, 6));
    EXPECT_FALSE(help.CopyFileWithCrc(INVALID_HANDLE_VALUE, &out, &crc, &a));
    EXPECT_FALSE(help.DeflateFileForCrc(INVALID_HANDLE_VALUE, &crc, 6));
    // A null pointer with a nonzero length is refused, unlike the empty input that other tests
    // accept.
    EXPECT_FALSE(help.DeflateMemoryToOutput(nullptr, 10, &out, &crc, &a, &b, 6));
    EXPECT_FALSE(help.InflateMemoryToOutput(nullptr, 10, &out, &crc));
    // One output is shared by the calls above, so a single count shows that bad arguments are
    // rejected before anything is written.
    EXPECT_EQ(out.writes, 0);
}
