// The archive object below the public class: every encryption the archive can write, opening and
// writing again (unchanged or with new protection), the password verifier, the limits of the
// classic format, and the record fields the writer fills in.

#include "components/zip/ClsZip2.h"

#include "components/foundation/DataBuffer.h"
#include "components/foundation/XString.h"
#include "components/zip/ClsZipEntry2.h"
#include "components/zip/OutputDataBuffer.h"
#include "components/zip/ZipDn.h"
#include "components/zip/ZipPipeline.h"
#include "components/zip/ZipWalk.h"

#include "ArchiveTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

using namespace archive_test;
using pipeline_test::ReadFileBytes;
using pipeline_test::TempDir;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

namespace {

// Writes real zip archives into a temporary folder and checks them from the outside: by walking
// their records, by comparing bytes, and by running Python, unzip and 7z over them. The fixture
// makes a small source tree and an archive object, and many tests start with WriteTree, which
// appends the tree and writes it, then read the result back through Walk or PythonListing.
// Settings such as password and cipher stay on the archive object between writes, so their order
// against NewZip, OpenZip and WriteZip matters. Other tests build archives by hand or fake the
// output position to reach damaged, foreign or very large cases.
std::string LogText(ClsZip2& zip)
{
    XString text;
    zip.GetErrorLogText(text, false);
    return text.GetUtf8();
}

// Lets a std::string be passed as an XString inside one expression, for example straight into
// NewZip. Such a temporary lives until the end of the full expression that holds the call.
struct Utf8Text : XString {
    explicit Utf8Text(const std::string& s) { SetFromUtf8(s.c_str()); }
};

// Members are destroyed in reverse order, so the handle goes before the temporary folder it works
// in. The raw zip pointer is borrowed from the handle and is not deleted here.
class ClsZip2Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        source = temp.Path() / "src";
        // The size is 3000 + 3 = 3003 bytes, the number the Python listings are compared with. The
        // long run of one letter makes deflating worthwhile, so the entry is expected with method
        // 8.
        MakeFile(source / "notes.txt", std::string(3000, 'n') + "end");
        MakeFile(source / "empty.bin", "");
        // The length 4 has to be given because the data starts with a zero byte; built from the
        // bare literal, the string would end before its first character. With the 500 letters the
        // file has 504 bytes.
        MakeFile(source / "dir" / "data.bin", std::string("\x00\x01\x02\x03", 4) + std::string(500, 'q'));
        handle = std::make_unique<ZipDn>(0);
        zip = handle->Archive();
    }

    // Three files and the folder dir make the default count of 4. NewZip starts an empty entry
    // list but keeps the password and cipher set before, which the protection tests rely on. A
    // wrong count is recorded as a test failure without stopping the write.
    bool WriteTree(const std::string& zipPath, int expectedEntries = 4)
    {
        XString path;
        path.SetFromUtf8(zipPath.c_str());
        zip->NewZip(path);
        int added = 0;
        XString pattern;
        pattern.SetFromUtf8(source.string().c_str());
        const bool appended = zip->AppendFiles(pattern, true, nullptr, &added);
        EXPECT_EQ(added, expectedEntries);
        // The && keeps a failed append from being followed by a write, so false can mean that
        // either step failed; the log tells which.
        return appended && zip->WriteZip(true, nullptr, nullptr);
    }

    // The walked records of an archive file, keyed by name.
    std::map<std::string, std::unique_ptr<ZipWalkEntry>> Walk(const std::string& zipPath)
    {
        ExtPtrArray entries;
        torvane::StringBuffer comment;
        ZipEndRecord end;
        Logger log;
        bool differ = false;
        // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in
        // a function that returns a map. After a failed walk the entries found so far are still
        // taken over below, as the caller has to delete them.
        EXPECT_TRUE(ZipWalk::WalkFile(zipPath.c_str(), log, entries, comment, end, 437, &differ));
        std::map<std::string, std::unique_ptr<ZipWalkEntry>> out;
        for (int i = 0; i < entries.GetCount(); ++i) {
            auto* e = entries.GetAtAs<ZipWalkEntry>(i);
            // Should two records share a name, reset deletes the earlier one and the map ends up
            // smaller than the archive. A test that checks the map's size would notice that.
            out[e->m_name.GetText()].reset(e);
        }
        // The map's unique_ptrs own the entries from here on, so the array gives up its pointers
        // and each object has one owner.
        entries.Forget();
        return out;
    }

    TempDir temp;
    fs::path source;
    std::unique_ptr<ZipDn> handle;
    ClsZip2* zip = nullptr;
};

TEST_F(ClsZip2Test, RecordFieldsOfFileEmptyAndDirectoryEntries)
{
    const std::string zipPath = temp.File("fields.zip");
    ASSERT_TRUE(WriteTree(zipPath)) << LogText(*zip);
    auto entries = Walk(zipPath);
    // With the names as keys, four elements also mean four different names. The folder is found
    // under "dir/", with the slash it has in the archive.
    ASSERT_EQ(entries.size(), 4u);

    const ZipWalkEntry& notes = *entries.at("notes.txt");
    // The zip format stores versions as ten times the number, so 20 is version 2.0, needed for
    // deflate, while the stored folder below gets by with 10.
    EXPECT_EQ(notes.m_local.versionNeeded, 20);
    EXPECT_EQ(notes.m_local.method, 8);
    EXPECT_EQ(notes.m_local.flags, 0);
    EXPECT_EQ(notes.m_central.internalAttributes, 1) << "text extension";
    EXPECT_EQ(notes.m_central.versionMadeBy, 20);
    EXPECT_EQ(notes.m_local.crc, Crc32Of(std::string(3000, 'n') + "end"));

    const ZipWalkEntry& empty = *entries.at("empty.bin");
    // An empty file has nothing to deflate and is stored. Its CRC is 0 because the start value
    // 0xFFFFFFFF is inverted at the end with no byte processed in between.
    EXPECT_EQ(empty.m_local.method, 0);
    EXPECT_EQ(empty.m_local.crc, 0u);
    EXPECT_EQ(empty.m_local.compressedSize, 0u);
    EXPECT_EQ(empty.m_local.flags & 1, 0);
    EXPECT_EQ(empty.m_central.internalAttributes, 0);

    const ZipWalkEntry& dir = *entries.at("dir/");
    EXPECT_EQ(dir.m_local.versionNeeded, 10);
    EXPECT_EQ(dir.m_local.method, 0);
    EXPECT_EQ(dir.m_local.crc, 0u);
    EXPECT_EQ(dir.m_central.externalAttributes & 0x10, 0x10u);
    for (const auto& [name, e] : entries) {
        // Readers find an entry through its central record, so the offset there has to be the
        // place where the walk met the local header.
        EXPECT_EQ(e->m_central.localHeaderOffset, e->m_localOffset) << name;
        // Bit 3 of the flags announces a data descriptor behind the data. With it clear, the CRC
        // and sizes in the local header itself are the final ones.
        EXPECT_EQ(e->m_local.flags & 8, 0) << "no data descriptors";
    }
}

TEST(ZipTextName, OnlyTheFourTextExtensionsWithoutCase)
{
    // The extension has to match as a whole and with its dot: "e.txt2" and a bare "txt" fail,
    // while ".htm" passes with nothing in front of the dot.
    const struct {
        const char* name;
        bool text;
    } cases[] = {
        {"a.txt", true}, {"A.TXT", true}, {"b.Xml", true}, {"c.html", true}, {"d.HTM", true},
        {"e.txt2", false}, {"f.htmlx", false}, {"g.jpg", false}, {"txt", false}, {".htm", true},
    };
    for (const auto& c : cases) EXPECT_EQ(ZipIsTextName(c.name), c.text) << c.name;
}

// One set of protection settings. Traditional encryption is a flag of its own beside the
// encryption number, so its row has encryption 0; 1 to 3 are the component's own ciphers and 4 is
// AES.
struct Protection {
    const char* label;
    int encryption;
    int keyLength;
    bool traditional;
};

const Protection kProtections[] = {
    {"traditional", 0, 128, true},
    {"own Rijndael 128", 1, 128, false},
    {"own Twofish 192", 2, 192, false},
    {"own Blowfish 256", 3, 256, false},
    {"AES 128", 4, 128, false},
    {"AES 192", 4, 192, false},
    {"AES 256", 4, 256, false},
};

// The test parameter is an index into kProtections; the row's label goes into SCOPED_TRACE so that
// a failure names the protection and not just a number.
class ProtectionTest : public ClsZip2Test, public ::testing::WithParamInterface<int> {};

TEST_P(ProtectionTest, WrittenReadBackAndWrittenAgainUnchanged)
{
    const Protection& p = kProtections[GetParam()];
    SCOPED_TRACE(p.label);
    zip->SetPassword("pass word");
    zip->SetEncryption(p.encryption);
    zip->SetKeyLength(p.keyLength);
    zip->SetTraditional(p.traditional);
    const std::string zipPath = temp.File("p.zip");
    ASSERT_TRUE(WriteTree(zipPath)) << LogText(*zip);
    const Bytes first = ReadFileBytes(zipPath);

    std::string out;
    if (p.traditional && ToolAvailable("unzip")) {
        EXPECT_EQ(RunCapture("unzip -t -P 'pass word' " + Quote(zipPath), &out), 0) << out;
        // The wrong password has to fail as well, since a test with the right one would also pass
        // on an archive that was not encrypted at all.
        EXPECT_NE(RunCapture("unzip -t -P wrong " + Quote(zipPath), &out), 0) << out;
    }
    if (p.encryption == 4 && ToolAvailable("7z")) {
        // 7z takes the password attached to -p without a space. The quotes keep the blank inside
        // "pass word" from splitting the argument in the shell.
        EXPECT_EQ(RunCapture("7z t -p'pass word' " + Quote(zipPath), &out), 0) << out;
        EXPECT_NE(RunCapture("7z t -pwrong " + Quote(zipPath), &out), 0) << out;
        RunCapture("7z l -slt " + Quote(zipPath), &out);
        EXPECT_THAT(out, HasSubstr("AES-" + std::to_string(p.keyLength)));
    }
    if (p.encryption >= 1 && p.encryption <= 3) {
        // The 20-byte marker field is the format's own (other tools reject it as an extra block);
        // the reader finds the cipher and key length in it.
        auto walked = Walk(zipPath);
        EXPECT_EQ(walked.at("notes.txt")->m_encryption, p.encryption);
        EXPECT_EQ(walked.at("notes.txt")->m_keyLength, p.keyLength);
        // A folder has no data to protect, so its entry stays without encryption even when the
        // archive has a cipher set.
        EXPECT_EQ(walked.at("dir/")->m_encryption, 0);
        EXPECT_THAT(std::string(zip->GetComment().GetText()), HasSubstr(ClsZip2::kVerifierMarker));
    }

    // Reopened (by the write) with the same settings, a second write copies every entry unchanged.
    EXPECT_EQ(zip->GetEncryption(), p.encryption);
    // Comparing the whole file covers headers, extra fields, central directory and archive comment
    // as well as the entry data, so a difference in any of them shows up.
    ASSERT_TRUE(zip->WriteZip(true, nullptr, nullptr)) << LogText(*zip);
    EXPECT_EQ(ReadFileBytes(zipPath), first);
}

TEST_P(ProtectionTest, ReencodedIntoAPlainArchiveGivesTheOriginalBytes)
{
    const Protection& p = kProtections[GetParam()];
    SCOPED_TRACE(p.label);
    zip->SetPassword("pass word");
    zip->SetEncryption(p.encryption);
    zip->SetKeyLength(p.keyLength);
    zip->SetTraditional(p.traditional);
    const std::string zipPath = temp.File("p.zip");
    ASSERT_TRUE(WriteTree(zipPath)) << LogText(*zip);

    // The opened entries are decoded with the password they were written with and stored plain.
    zip->SetEncryption(0);
    // The password is left in place on purpose: the stored entries are still encrypted, and it is
    // needed to decode them. What changes is the protection of the target.
    zip->SetTraditional(false);
    const std::string plainPath = temp.File("plain.zip");
    const Utf8Text target(plainPath);
    ASSERT_EQ(zip->GetEntryCount(), 4);
    bool all = false;
    // WriteArchiveTo reports success as 0, unlike WriteZip, which returns true.
    ASSERT_EQ(zip->WriteArchiveTo(target, nullptr, &all, nullptr), 0) << LogText(*zip);
    EXPECT_TRUE(all) << LogText(*zip);
    const std::string listing = PythonListing(plainPath);
    // The CRC and the size 3003 belong to the original text, so they show that decoding gave back
    // the source. The last field, the flags, is 0, which means no encryption bit is left.
    EXPECT_THAT(listing, HasSubstr("notes.txt|8|" + Hex8(Crc32Of(std::string(3000, 'n') + "end")) + "|3003|0"));
    EXPECT_THAT(listing, HasSubstr("empty.bin|0|00000000|0|0"));
    EXPECT_THAT(listing, HasSubstr("testzip=None"));
}

// The end of Range is exclusive, so the seven rows give the indexes 0 to 6. A row added to
// kProtections is tested without a change here.
INSTANTIATE_TEST_SUITE_P(All, ProtectionTest, ::testing::Range(0, int(std::size(kProtections))));

// Entries of a plain archive, already deflated, rewritten under each of the component's own ciphers
// and then written plain again come back byte for byte.
TEST_F(ClsZip2Test, PlainArchiveRewrittenUnderAnOwnCipherAndBackKeepsEveryByte)
{
    for (const Protection& p : kProtections) {
        // The other rows are left out because this test is about the component's own ciphers,
        // numbers 1 to 3.
        if (p.encryption < 1 || p.encryption > 3) continue;
        SCOPED_TRACE(p.label);
        // One archive object serves all rounds, so the password left by the round before is
        // cleared and the tree is written plain first.
        zip->SetPassword("");
        zip->SetEncryption(0);
        const std::string zipPath = temp.File(std::string("own") + std::to_string(p.encryption) + ".zip");
        ASSERT_TRUE(WriteTree(zipPath)) << LogText(*zip);

        zip->SetPassword("pass word");
        zip->SetEncryption(p.encryption);
        zip->SetKeyLength(p.keyLength);
        ASSERT_TRUE(zip->WriteZip(true, nullptr, nullptr)) << LogText(*zip);
        // The entries were plain on disk before this write. Finding the cipher in the record shows
        // that they were encoded again and not copied, as they would be with unchanged settings.
        EXPECT_EQ(Walk(zipPath).at("notes.txt")->m_encryption, p.encryption);

        // The cipher is switched off for the target while the password stays, because the entries
        // just written have to be decoded with it.
        zip->SetEncryption(0);
        const std::string plainPath = temp.File("back.zip");
        bool all = false;
        ASSERT_EQ(zip->WriteArchiveTo(Utf8Text(plainPath), nullptr, &all, nullptr), 0) << LogText(*zip);
        EXPECT_TRUE(all) << LogText(*zip);
        const std::string listing = PythonListing(plainPath);
        EXPECT_THAT(listing, HasSubstr("notes.txt|8|" + Hex8(Crc32Of(std::string(3000, 'n') + "end")) + "|3003|0"));
        EXPECT_THAT(listing,
            HasSubstr("dir/data.bin|8|" + Hex8(Crc32Of(std::string("\x00\x01\x02\x03", 4) + std::string(500, 'q')))
                + "|504|0"));
        EXPECT_THAT(listing, HasSubstr("testzip=None"));
    }
}

TEST_F(ClsZip2Test, PlainArchiveReencodedWithAPasswordBecomesAes)
{
    if (!ToolAvailable("7z")) GTEST_SKIP() << "7z missing";
    const std::string zipPath = temp.File("plain.zip");
    ASSERT_TRUE(WriteTree(zipPath)) << LogText(*zip);
    XString password;
    password.SetFromUtf8("later");
    // The password is set through the ZipDn handle and no cipher is chosen afterwards; that alone
    // has to make the next write encrypt the plain entries.
    ASSERT_TRUE(handle->SetPassword(password));
    ASSERT_TRUE(zip->WriteZip(true, nullptr, nullptr)) << LogText(*zip);
    std::string out;
    EXPECT_EQ(RunCapture("7z t -plater " + Quote(zipPath), &out), 0) << out;
    EXPECT_THAT(out, HasSubstr("Everything is Ok"));
    // 7z ignores a password given for a plain archive and would pass the test with it, so this
    // failure is what proves the encryption.
    EXPECT_NE(RunCapture("7z t -pwrong " + Quote(zipPath), &out), 0);
}

TEST_F(ClsZip2Test, VerifierRejectsAWrongPasswordAndABrokenComment)
{
    zip->SetPassword("right");
    zip->SetEncryption(3);
    zip->SetKeyLength(128);
    const std::string zipPath = temp.File("v.zip");
    ASSERT_TRUE(WriteTree(zipPath)) << LogText(*zip);
    // The entries are present before the refused open, which gives the count of 0 after it a
    // meaning: a failed OpenZip does not leave the old entries behind.
    ASSERT_EQ(zip->GetEntryCount(), 4);

    zip->SetPassword("wrong");
    // For the component's own ciphers the password is checked while opening, against the verifier
    // in the archive comment, so a wrong one is noticed before an entry is decoded.
    EXPECT_FALSE(zip->OpenZip());
    EXPECT_THAT(LogText(*zip), HasSubstr("Invalid password (6)"));
    EXPECT_EQ(zip->GetEntryCount(), 0);

    zip->SetPassword("right");
    // The same object opens the archive once the password is right, so the refusal before has no
    // lasting effect on it.
    EXPECT_TRUE(zip->OpenZip()) << LogText(*zip);

    // The alternative marker is read like ours; a comment that is not base64 is refused.
    const struct {
        // The first comment has characters outside the base64 alphabet between its brackets, the
        // second has no closing bracket. The third has brackets but no marker, so it counts as an
        // ordinary comment and the archive opens.
        std::string comment;
        bool opens;
        const char* logLine;
    } cases[] = {
        {std::string(ClsZip2::kVerifierAltMarker) + "  [" + "@@@@" + "]", false, "Invalid Zip file comment."},
        {std::string(ClsZip2::kVerifierMarker) + "  [abc", false, "Invalid Zip file comment."},
        {"just a comment [AAAA]", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comment);
        zip->SetComment(c.comment.c_str());
        zip->SetEncryption(0);
        ASSERT_TRUE(zip->WriteZip(false, nullptr, nullptr)) << LogText(*zip);
        // Opening is done by hand here, after a write with false as its first argument, so that
        // the result of OpenZip itself can be compared with the expected one.
        EXPECT_EQ(zip->OpenZip(), c.opens) << LogText(*zip);
        if (!c.opens) {
            EXPECT_THAT(LogText(*zip), HasSubstr(c.logLine));
        }
        // A refused open can leave the object without entries, as the wrong password did above, so
        // the password is set and the tree written anew for the next case.
        zip->SetPassword("right");
        ASSERT_TRUE(WriteTree(zipPath));
    }
}

TEST_F(ClsZip2Test, MemoryTargetGetsTheSameBytesAsTheFile)
{
    const std::string zipPath = temp.File("m.zip");
    ASSERT_TRUE(WriteTree(zipPath)) << LogText(*zip);
    const Bytes onDisk = ReadFileBytes(zipPath);
    DataBuffer memory;
    // The target already holds six bytes that the write has to keep and append to. Offsets in an
    // archive count from its own start, so if the prefix were counted in, the central records
    // would be 6 too high and the comparison with the file would fail.
    memory.Append("prefix", 6);
    ASSERT_TRUE(zip->WriteZip(false, nullptr, &memory)) << LogText(*zip);
    ASSERT_EQ(memory.GetSize(), onDisk.size() + 6);
    EXPECT_EQ(Bytes(memory.GetData() + 6, memory.GetData() + memory.GetSize()), onDisk);
}

TEST_F(ClsZip2Test, MoreThan65535EntriesFailInsteadOfWrapping)
{
    // The end record counts entries in 16 bits: 65535 is the highest count that fits, and 65536
    // would be stored as 0. Both sides of the limit are tried.
    for (int count : {65535, 65536}) {
        SCOPED_TRACE(count);
        const Utf8Text path(temp.File("many.zip"));
        zip->NewZip(path);
        for (int i = 0; i < count; ++i)
            zip->AddEntry(ClsZipEntry2::CreateDataEntry(zip, ("e" + std::to_string(i)).c_str(), nullptr, 0));
        DataBuffer memory;
        const bool ok = zip->WriteZip(false, nullptr, &memory);
        if (count == 65535) {
            ASSERT_TRUE(ok) << LogText(*zip);
            ZipEndRecord end;
            // Without an archive comment the end record is exactly the last 22 bytes. With a
            // comment it would start earlier and this fixed distance would miss it.
            end.Load(memory.GetData() + memory.GetSize() - 22);
            EXPECT_EQ(end.entries, 65535);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_THAT(LogText(*zip), HasSubstr("at most 65535"));
        }
    }
}

// Reports positions as if the archive already held almost 4 GB once the first byte is written.
class FarOutput : public Output {
public:
    // m_inner is given the address of m_bytes, so m_bytes has to be declared first; members are
    // built in the order of their declaration.
    explicit FarOutput(std::int64_t jump) : m_inner(&m_bytes), m_jump(jump) { }
    DWORD Write(const void* b, DWORD size, DWORD count, ProgressMonitor* m) override { return m_inner.Write(b, size, count, m); }
    std::int64_t Tell64() override
    {
        const std::int64_t p = m_inner.Tell64();
        // Position 0 stays 0 so that the first local header gets a valid offset. After n bytes the
        // position is n plus the jump: with a jump of 0xFFFFFFF0, 16 bytes are enough to reach
        // 0x100000000.
        return p == 0 ? 0 : p + m_jump;
    }
    // Undoes the shift of Tell64. A position below the jump is taken as real, which covers places
    // counted from the first header at 0: 14 stays 14, while jump + 50 becomes 50.
    bool Seek64(std::int64_t p) override { return m_inner.Seek64(p >= m_jump ? p - m_jump : p); }
    // The cast keeps the low 32 bits, so a position of 0x100000010 is reported as 0x10. Code that
    // took offsets from here could not see that they had passed 4 GB.
    DWORD Tell() override { return DWORD(Tell64()); }

private:
    DataBuffer m_bytes;
    OutputDataBuffer m_inner;
    std::int64_t m_jump;
};

TEST_F(ClsZip2Test, OffsetsPast4GBFailInsteadOfWrapping)
{
    // With two entries the second header already lies too far: the first takes at least 30 + 2
    // bytes, and 0xFFFFFFF0 + 32 is 0x100000010. A single entry starts at 0, so there the central
    // directory is the first thing past the limit. The jump 0xFFFF0000 leaves 65536 bytes, plenty
    // for two small entries and their directory.
    const struct {
        int entries;
        std::int64_t jump;
        bool ok;
        const char* logLine;
    } cases[] = {
        {2, 0xFFFFFFF0ll, false, "entry offset past 4 GB"},
        {1, 0xFFFFFFF0ll, false, "central directory past 4 GB"},
        {2, 0xFFFF0000ll, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logLine);
        zip->NewZip(Utf8Text(temp.File("far.zip")));
        for (int i = 0; i < c.entries; ++i)
            zip->AddEntry(ClsZipEntry2::CreateDataEntry(zip, ("d" + std::to_string(i)).c_str(), "0123456789", 10));
        FarOutput out(c.jump);
        bool all = false;
        std::int64_t end = 0;
        EXPECT_EQ(zip->WriteArchiveToOutput(&out, nullptr, &all, &end) == 0, c.ok);
        if (!c.ok) {
            EXPECT_THAT(LogText(*zip), HasSubstr(c.logLine));
        }
    }
}

// The file is refused with its reason, and the write fails: an archive without it is no archive of
// the tree, so none is left behind.
TEST_F(ClsZip2Test, FileOf4GBIsRefusedAndNoPartialArchiveIsLeft)
{
    const fs::path big = source / "big.raw";
    {
        // The file has to exist before resize_file can change its size, and the inner block closes
        // the stream before that happens.
        std::ofstream f(big, std::ios::binary);
    }
    std::error_code ec;
    // 0x100000000 is 4294967296 bytes, one more than a 32-bit size field can hold. On a file
    // system with sparse files this takes almost no disk space; where it fails, the test is
    // skipped.
    fs::resize_file(big, 0x100000000ull, ec);
    if (ec) GTEST_SKIP() << "no sparse files here";
    const std::string zipPath = temp.File("big.zip");
    // The large file still counts as added, which makes five entries. It is the write that refuses
    // it.
    EXPECT_FALSE(WriteTree(zipPath, 5));
    EXPECT_THAT(LogText(*zip), HasSubstr("File too large for 32-bit zip."));
    EXPECT_FALSE(fs::exists(zipPath));
    // The folder is counted as well as the archive's path, so a temporary file left beside the
    // target would also be found.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 1) << "only src";
}

TEST_F(ClsZip2Test, EntryInflatingPastTheLimitStopsThereOnRewriteAndTheArchiveStays)
{
    const std::string zipPath = temp.File("plain.zip");
    ASSERT_TRUE(WriteTree(zipPath)) << LogText(*zip);
    const Bytes before = ReadFileBytes(zipPath);
    // Adding a password re-encodes every entry through an inflated scratch copy; the 3003 bytes
    // of notes.txt pass a limit of 1000, which stands in for the 4 GiB of the format.
    ZipPipeline::SetInflateLimitForTesting(1000);
    XString password;
    password.SetFromUtf8("later");
    ASSERT_TRUE(handle->SetPassword(password));
    const bool written = zip->WriteZip(true, nullptr, nullptr);
    // The limit is static and would apply to later tests too. That is why the result is kept in a
    // variable and the limit reset before the first check: an assertion that left the test early
    // would otherwise leave it at 1000.
    ZipPipeline::SetInflateLimitForTesting(0);
    EXPECT_FALSE(written);
    EXPECT_THAT(LogText(*zip), HasSubstr("Inflated data too large for 32-bit zip."));
    // The entry fails, and with it the write: the archive is the one written before.
    EXPECT_EQ(ReadFileBytes(zipPath), before);
}

TEST_F(ClsZip2Test, AesArchiveOpenedWithoutItsPasswordIsCopiedButTakesNoNewEntry)
{
    zip->SetPassword("secret");
    zip->SetEncryption(4);
    zip->SetKeyLength(256);
    const std::string zipPath = temp.File("aes.zip");
    ASSERT_TRUE(WriteTree(zipPath)) << LogText(*zip);
    const Bytes written = ReadFileBytes(zipPath);

    // A second handle starts with no password from the first, so what it knows about the
    // encryption comes from the archive.
    ZipDn other(0);
    ClsZip2* opened = other.Archive();
    opened->NewZip(Utf8Text(zipPath));
    ASSERT_TRUE(opened->OpenZip()) << LogText(*opened);
    EXPECT_EQ(opened->GetEncryption(), 4);
    EXPECT_EQ(opened->GetKeyLength(), 256);
    // Nothing to encrypt: every entry passes as it stands.
    ASSERT_TRUE(opened->WriteZip(true, nullptr, nullptr)) << LogText(*opened);
    EXPECT_EQ(ReadFileBytes(zipPath), written);
    // A new entry would be encrypted, and there is no password for it.
    opened->AddEntry(ClsZipEntry2::CreateDataEntry(opened, "new.txt", "abc", 3));
    // Opening set the cipher to AES, so the new entry needs a password although the old ones could
    // be copied without one. The failed write must also leave the file as it was, which the last
    // comparison checks.
    EXPECT_FALSE(opened->WriteZip(true, nullptr, nullptr));
    EXPECT_THAT(LogText(*opened), HasSubstr("A password must be specified for encrypted Zips."));
    EXPECT_EQ(ReadFileBytes(zipPath), written);
}

TEST_F(ClsZip2Test, OpeningTakesTheSettingsOfTheFirstRecordWithAnEncryptionId)
{
    // A plain archive sets encryption 0 from its first record; the key length stays usable.
    const std::string plainPath = temp.File("plain.zip");
    ASSERT_TRUE(WriteTree(plainPath)) << LogText(*zip);
    ZipDn other(0);
    ClsZip2* opened = other.Archive();
    opened->NewZip(Utf8Text(plainPath));
    // Both settings are chosen to differ from what a plain archive says, to show which one opening
    // replaces: the encryption goes from 2 to 0, while the key length stays 192.
    opened->SetEncryption(2);
    opened->SetKeyLength(192);
    ASSERT_TRUE(opened->OpenZip()) << LogText(*opened);
    EXPECT_EQ(opened->GetEncryption(), 0);
    EXPECT_EQ(opened->GetKeyLength(), 192);
}

TEST_F(ClsZip2Test, FileEntryWithoutSourcePathFailsWithItsReason)
{
    zip->NewZip(Utf8Text(temp.File("r.zip")));
    // A file entry reads its data from a source path when the archive is written. With an empty
    // path it can be created and added, and the error comes from the write.
    zip->AddEntry(ClsZipEntry2::CreateFileEntry(zip, "named.txt", ""));
    EXPECT_FALSE(zip->WriteZip(true, nullptr, nullptr));
    EXPECT_THAT(LogText(*zip), HasSubstr("Failed to Zip: reason = 5"));
    EXPECT_THAT(LogText(*zip), ::testing::Not(HasSubstr("Full filename is missing")));
}

// Another tool's layout: an extended-timestamp block in front of the AES block in every extra
// field that has one, local and central.
Bytes WithTimestampBlockBeforeAes(const Bytes& archive, const std::vector<const ZipWalkEntry*>& entries)
{
    auto patch16 = [](Bytes& b, std::size_t at, unsigned v) {
        b[at] = (unsigned char)v;
        b[at + 1] = (unsigned char)(v >> 8);
    };
    auto patch32 = [&](Bytes& b, std::size_t at, unsigned v) {
        patch16(b, at, v & 0xFFFF);
        patch16(b, at + 2, v >> 16);
    };
    // Two bytes of id, the length 5 in two bytes, then five bytes of content: 9 bytes in all. Put
    // in front of an 11-byte AES block it gives an extra field of 20 bytes.
    const Bytes block = {0x55, 0x54, 5, 0, 1, 0x10, 0x20, 0x30, 0x40};
    Bytes out;
    // Each inserted block moves the entries behind it by 9 bytes, so the new start of every local
    // header is noted here, in the order of entries, for the central records written later.
    std::vector<unsigned> newOffsets;
    for (const ZipWalkEntry* e : entries) {
        newOffsets.push_back(unsigned(out.size()));
        const std::size_t at = std::size_t(e->m_localOffset);
        const unsigned nameLength = e->m_local.nameLength;
        const unsigned extraLength = e->m_local.extraLength;
        // The fixed part of a local header is 30 bytes and the name follows it. The copy is
        // changed, not the source: the length of the extra field is at offset 28.
        Bytes header(archive.begin() + at, archive.begin() + at + 30 + nameLength);
        // Entries without an extra field, such as the folder, have no AES block and are copied as
        // they are.
        const bool extend = extraLength > 0;
        if (extend) patch16(header, 28, extraLength + unsigned(block.size()));
        out.insert(out.end(), header.begin(), header.end());
        if (extend) out.insert(out.end(), block.begin(), block.end());
        // Copies the rest of the entry in one piece, from the old extra field to the end of the
        // data. The compressed size does not include the extra field, so it stays right after the
        // insertion.
        out.insert(out.end(), archive.begin() + at + 30 + nameLength,
                   archive.begin() + std::size_t(e->m_dataOffset) + e->CompressedSize());
    }
    const unsigned centralStart = unsigned(out.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ZipWalkEntry* e = entries[i];
        const std::size_t at = std::size_t(e->m_centralOffset);
        const ZipCentralRecord& c = e->m_central;
        // A central record has 46 fixed bytes before the name. The local header's offset at 42 has
        // to be replaced even when no block is added to this record, because earlier entries may
        // have grown; the length of the extra field is at 30.
        Bytes record(archive.begin() + at, archive.begin() + at + 46 + c.nameLength);
        patch32(record, 42, newOffsets[i]);
        const bool extend = c.extraLength > 0;
        if (extend) patch16(record, 30, c.extraLength + unsigned(block.size()));
        out.insert(out.end(), record.begin(), record.end());
        if (extend) out.insert(out.end(), block.begin(), block.end());
        out.insert(out.end(), archive.begin() + at + 46 + c.nameLength,
                   archive.begin() + at + 46 + c.nameLength + c.extraLength + c.commentLength);
    }
    // Has to be taken before the end record is appended, or that record's own bytes would be
    // counted as part of the directory.
    const unsigned centralSize = unsigned(out.size()) - centralStart;
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, unsigned(entries.size()));
    Put16(out, unsigned(entries.size()));
    Put32(out, centralSize);
    Put32(out, centralStart);
    Put16(out, 0);
    return out;
}

TEST_F(ClsZip2Test, AesBlockAmongOtherExtraBlocksIsFoundAndKeptOnRewrite)
{
    zip->SetPassword("pass");
    zip->SetEncryption(4);
    zip->SetKeyLength(256);
    const std::string ownPath = temp.File("own.zip");
    ASSERT_TRUE(WriteTree(ownPath)) << LogText(*zip);
    auto walked = Walk(ownPath);
    std::vector<const ZipWalkEntry*> order;
    for (const auto& [name, e] : walked) order.push_back(e.get());
    // The map is ordered by name. Sorting by offset brings back the order of the file, so the
    // rebuilt archive has its entries in the same sequence. The pointers stay valid as long as
    // walked does.
    std::sort(order.begin(), order.end(),
              [](const ZipWalkEntry* a, const ZipWalkEntry* b) { return a->m_localOffset < b->m_localOffset; });
    const std::string otherPath = temp.File("other.zip");
    pipeline_test::WriteFileBytes(otherPath, WithTimestampBlockBeforeAes(ReadFileBytes(ownPath), order));

    auto other = Walk(otherPath);
    const ZipWalkEntry& notes = *other.at("notes.txt");
    // The 20 bytes are the 9 of the timestamp block and the 11 of the AES block. It shows that the
    // hand-made layout was read as intended before anything is concluded from it.
    EXPECT_EQ(notes.m_local.extraLength, 20);
    EXPECT_EQ(notes.m_encryption, 4);
    EXPECT_EQ(notes.m_keyLength, 256);
    // The local header of an AES entry says method 99; the real compression method, here 8 for
    // deflate, is in the AES block.
    EXPECT_EQ(notes.m_aesMethod, 8);

    for (const char* password : {"pass", ""}) {
        SCOPED_TRACE(*password ? "with the password" : "without a password");
        ZipDn handle2(0);
        ClsZip2* opened = handle2.Archive();
        const std::string copyPath = temp.File("other.zip");
        opened->NewZip(Utf8Text(copyPath));
        opened->SetPassword(password);
        ASSERT_TRUE(opened->OpenZip()) << LogText(*opened);
        ASSERT_TRUE(opened->WriteZip(true, nullptr, nullptr)) << LogText(*opened);
        auto rewritten = Walk(copyPath);
        for (const auto& [name, e] : rewritten) {
            // The folder and the empty file are not AES entries and need no AES block, so they are
            // passed over.
            if (e->m_local.method != 99) continue;
            EXPECT_TRUE(e->m_hasAesExtra) << name;
            // 11 bytes are 4 for id and length and 7 of content. The AES block is then the whole
            // extra field, with no other block beside it.
            EXPECT_EQ(e->m_local.extraLength, 11) << name;
            EXPECT_EQ(e->m_central.extraLength, 11) << name;
        }
        // The loop above skips entries that are not AES and would pass if there were none, so this
        // line makes sure that notes.txt still is one.
        EXPECT_EQ(rewritten.at("notes.txt")->m_local.method, 99);
        std::string out;
        if (ToolAvailable("7z")) {
            EXPECT_EQ(RunCapture("7z t -ppass " + Quote(copyPath), &out), 0) << out;
        }
    }
    // Decoded into a plain archive, the data is the original.
    ZipDn handle3(0);
    ClsZip2* plain = handle3.Archive();
    plain->NewZip(Utf8Text(otherPath));
    plain->SetPassword("pass");
    ASSERT_TRUE(plain->OpenZip()) << LogText(*plain);
    // Has to come after OpenZip, because opening takes the encryption from the archive and would
    // set it back to 4.
    plain->SetEncryption(0);
    bool all = false;
    const std::string plainPath = temp.File("plain.zip");
    ASSERT_EQ(plain->WriteArchiveTo(Utf8Text(plainPath), nullptr, &all, nullptr), 0) << LogText(*plain);
    EXPECT_TRUE(all) << LogText(*plain);
    EXPECT_THAT(PythonListing(plainPath), HasSubstr("notes.txt|8|" + Hex8(Crc32Of(std::string(3000, 'n') + "end"))));
}

TEST_F(ClsZip2Test, MethodNinetyNineWithoutAnAesBlockIsNeverWritten)
{
    // A stored entry marked as method 99 with no AES block anywhere.
    Bytes archive;
    const std::string name = "x.bin";
    const std::string data = "plain";
    // The local header: flag bit 0 marks the entry as encrypted, and the extra field's length is
    // 0. Both sizes are 5, since the data is stored as it is. With the name the header takes 30 +
    // 5 bytes, so the central directory starts at 40.
    Put32(archive, 0x04034B50);
    Put16(archive, 20);
    Put16(archive, 1);
    Put16(archive, 99);
    Put32(archive, 0);
    Put32(archive, Crc32Of(data));
    Put32(archive, unsigned(data.size()));
    Put32(archive, unsigned(data.size()));
    Put16(archive, unsigned(name.size()));
    Put16(archive, 0);
    archive.insert(archive.end(), name.begin(), name.end());
    archive.insert(archive.end(), data.begin(), data.end());
    const unsigned centralStart = unsigned(archive.size());
    // The central record repeats the local values, also without an extra field, so the AES block
    // cannot be found there either. The last field before the name is the local header's offset,
    // 0.
    Put32(archive, 0x02014B50);
    Put16(archive, 20);
    Put16(archive, 20);
    Put16(archive, 1);
    Put16(archive, 99);
    Put32(archive, 0);
    Put32(archive, Crc32Of(data));
    Put32(archive, unsigned(data.size()));
    Put32(archive, unsigned(data.size()));
    Put16(archive, unsigned(name.size()));
    Put16(archive, 0);
    Put16(archive, 0);
    Put16(archive, 0);
    Put16(archive, 0);
    Put32(archive, 0);
    Put32(archive, 0);
    archive.insert(archive.end(), name.begin(), name.end());
    const unsigned centralSize = unsigned(archive.size()) - centralStart;
    // The end record. The 32-bit zero after the signature fills the two 16-bit disk numbers at
    // once.
    Put32(archive, 0x06054B50);
    Put32(archive, 0);
    Put16(archive, 1);
    Put16(archive, 1);
    Put32(archive, centralSize);
    Put32(archive, centralStart);
    Put16(archive, 0);
    const std::string path = temp.File("bad99.zip");
    pipeline_test::WriteFileBytes(path, archive);

    zip->NewZip(Utf8Text(path));
    // With a password set, a missing one cannot be the reason for the failure below.
    zip->SetPassword("pw");
    // Opening accepts the entry; it is refused when it is to be written.
    ASSERT_TRUE(zip->OpenZip()) << LogText(*zip);
    EXPECT_FALSE(zip->WriteZip(true, nullptr, nullptr));
    EXPECT_THAT(LogText(*zip), HasSubstr("AES encrypted entry has no AES extra field"));
    // Nothing was written: the archive is the one opened.
    EXPECT_EQ(ReadFileBytes(path), archive);
}

TEST_F(ClsZip2Test, AppendedNamesFollowThePatternAndPrefix)
{
    // Relative patterns are taken from the current folder.
    const fs::path before = fs::current_path();
    fs::current_path(temp.Path());
    // The current folder belongs to the whole process, and an ASSERT can leave the test early. The
    // destructor puts the folder back on every way out, before the fixture's temporary folder is
    // destroyed.
    struct Restore {
        fs::path path;
        ~Restore() { fs::current_path(path); }
    } restore {before};
    MakeFile(temp.Path() / "A:team" / "x.txt", "x");
    MakeFile(temp.Path() / "4:3" / "1:1" / "r.bin", "r");
    const struct {
        const char* pattern;
        bool recurse;
        std::vector<std::string> names;
    } cases[] = {
        {"src/dir/*.bin", false, {"src/dir/data.bin"}},
        {"src/*.txt", false, {"src/notes.txt"}},
        {"src", true, {"notes.txt", "empty.bin", "dir", "dir/data.bin"}},
        // A name whose second character is ':' is a folder, never a drive.
        {"A:team/*.txt", false, {"A:team/x.txt"}},
        {"4:3/1:1/*.bin", false, {"4:3/1:1/r.bin"}},
        {"4:3", true, {"1:1", "1:1/r.bin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        zip->NewZip(Utf8Text(temp.File("n.zip")));
        int added = 0;
        ASSERT_TRUE(zip->AppendFiles(Utf8Text(c.pattern), c.recurse, nullptr, &added)) << LogText(*zip);
        std::vector<std::string> names;
        for (int i = 0; i < zip->GetEntryCount(); ++i) names.push_back(zip->GetEntry(i)->GetName());
        // The order in which a folder lists its files is not fixed, so the names are compared
        // without regard to order. Folders are named without the closing slash here; they get it
        // in the written archive.
        EXPECT_THAT(names, ::testing::UnorderedElementsAreArray(c.names));
        EXPECT_EQ(added, int(c.names.size()));
    }
}

} // namespace

namespace {

TEST(ClsZip2Settings, EncryptionWithoutPasswordOrWithABadKeyLengthIsRefused)
{
    TempDir temp;
    const struct {
        int encryption;
        int keyLength;
        const char* password;
        const char* logLine;
    } cases[] = {
        {4, 256, "", "A password must be specified for encrypted Zips."},
        {2, 128, "", "A password must be specified for encrypted Zips."},
        {1, 100, "pw", "The key length for encrypted Zips must be 128, 192, or 256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logLine);
        ZipDn handle(0);
        ClsZip2* zip = handle.Archive();
        zip->NewZip(Utf8Text(temp.File("e.zip")));
        // The setters take any value, even a key length of 100. The settings are judged together
        // when the archive is written, and a refusal must not create the file.
        zip->SetEncryption(c.encryption);
        zip->SetKeyLength(c.keyLength);
        zip->SetPassword(c.password);
        zip->AddEntry(ClsZipEntry2::CreateDataEntry(zip, "a.txt", "abc", 3));
        EXPECT_FALSE(zip->WriteZip(true, nullptr, nullptr));
        EXPECT_THAT(LogText(*zip), HasSubstr(c.logLine));
        EXPECT_FALSE(fs::exists(temp.File("e.zip")));
    }
}

} // namespace

// Archives of other tools: streamed entries with data descriptors and an archive comment, and
// traditional encryption as the system's zip writes it (its headers checked by the DOS time, as
// the entries have descriptors). Opened and written again with one new entry, every old entry
// keeps its bytes for an independent reader, password and all.
TEST_F(ClsZip2Test, ArchivesOfOtherToolsAreOpenedAndWrittenAgainWhole)
{
    if (!ToolAvailable("zip")) GTEST_SKIP() << "zip missing";
    const fs::path made = temp.Path() / "made";
    MakeFile(made / "a.txt", std::string(5000, 'a') + "tail");
    // The explicit length keeps the leading zero byte, which would otherwise end the string at
    // once.
    MakeFile(made / "b.bin", std::string("\x00\xFF\x10", 3));
    MakeFile(made / "sub" / "c.txt", "see");
    const std::string streamed = temp.File("streamed.zip");
    // The class W offers write and flush but no tell or seek. Python's zipfile then treats the
    // output as a stream and puts CRC and sizes into data descriptors behind the data, since it
    // cannot go back to the local headers.
    const std::string script =
        "import sys, zipfile\n"
        "class W:\n"
        "    def __init__(s, f): s.f = f\n"
        "    def write(s, b): return s.f.write(b)\n"
        "    def flush(s): s.f.flush()\n"
        "with open(sys.argv[1], 'wb') as f:\n"
        "    z = zipfile.ZipFile(W(f), 'w')\n"
        "    z.comment = b'made elsewhere'\n"
        "    for n, m in (('a.txt', zipfile.ZIP_DEFLATED), ('b.bin', zipfile.ZIP_STORED), ('sub/c.txt', zipfile.ZIP_DEFLATED)):\n"
        "        with z.open(zipfile.ZipInfo(n, (2020, 1, 2, 3, 4, 6)), 'w') as e:\n"
        "            e._compress_type = m\n"
        "            e.write(open(sys.argv[2] + '/' + n, 'rb').read())\n"
        "    z.close()\n";
    std::string out;
    ASSERT_EQ(RunCapture("python3 -c " + Quote(script) + " " + Quote(streamed) + " " + Quote(made.string()), &out), 0)
        << out;
    const std::string traditional = temp.File("traditional.zip");
    // Changing into the folder first gives entry names relative to it, so they are the same as in
    // the streamed archive.
    ASSERT_EQ(RunCapture("cd " + Quote(made.string()) + " && zip -q -r -P 'Pa55 word' " + Quote(traditional) +
                  " a.txt b.bin sub"), 0);
    struct Case {
        std::string path;
        const char* password;
        std::vector<std::pair<std::string, std::string>> files;
    };
    const Case cases[] = {
        { streamed, "", { { "a.txt", "a.txt" }, { "b.bin", "b.bin" }, { "sub/c.txt", "sub/c.txt" } } },
        { traditional, "Pa55 word", { { "a.txt", "a.txt" }, { "b.bin", "b.bin" }, { "sub/c.txt", "sub/c.txt" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ZipDn other(0);
        ClsZip2* opened = other.Archive();
        opened->NewZip(Utf8Text(c.path));
        opened->SetPassword(c.password);
        ASSERT_TRUE(opened->OpenZip()) << LogText(*opened);
        // The new entry makes the write do both things at once: carry over the entries of the
        // other tool and encode one of its own, under the archive's password if there is one.
        opened->AddEntry(ClsZipEntry2::CreateDataEntry(opened, "new.txt", "abc", 3));
        ASSERT_TRUE(opened->WriteZip(true, nullptr, nullptr)) << LogText(*opened);
        // Prints name and content in hex, which keeps zero bytes and 0xFF readable in text output.
        // Folder entries are left out, as zip adds one for sub and the streamed archive has none.
        const std::string check =
            "import sys, zipfile\n"
            "z = zipfile.ZipFile(sys.argv[1])\n"
            "z.setpassword(sys.argv[2].encode())\n"
            "for i in z.infolist():\n"
            "    if not i.is_dir(): print(i.filename, z.read(i).hex())\n";
        ASSERT_EQ(RunCapture("python3 -c " + Quote(check) + " " + Quote(c.path) + " " + Quote(c.password), &out), 0)
            << out;
        std::string expected;
        auto hex = [](const std::string& s) {
            std::string h;
            // Hex8 gives eight digits, of which the last two belong to the byte: 0xFF becomes
            // 000000ff and then ff, the form Python's hex() prints.
            for (unsigned char ch : s) h += Hex8(ch).substr(6);
            return h;
        };
        for (const auto& [entry, file] : c.files) {
            Bytes bytes = ReadFileBytes((made / file).string());
            expected += entry + " " + hex(std::string(bytes.begin(), bytes.end())) + "\n";
        }
        // Python lists entries in the order of the central directory, so this also checks that the
        // new entry comes after the old ones.
        expected += "new.txt " + hex("abc") + "\n";
        EXPECT_EQ(out, expected);
    }
}

// Archives other tools made with entries for the folder itself ("./", "/") and names that clean
// to one name are written again: the folder entries are left out (named in the log), every file
// is written under a name of its own, and a second write keeps those names.
TEST_F(ClsZip2Test, ArchivesOfOtherToolsWithNamesThatCleanToOneOrToNothingAreWrittenAgain)
{
    const fs::path made = temp.Path() / "made";
    MakeFile(made / "a.txt", "a");
    MakeFile(made / "sub" / "c.txt", "c");
    const std::string script =
        "import os, sys, zipfile\n"
        "os.chdir(sys.argv[2])\n"
        "with zipfile.ZipFile(sys.argv[1] + '/dot.zip', 'w') as z:\n"
        "    z.write('.')\n"
        "    z.write('a.txt')\n"
        "    z.write('sub')\n"
        "    z.write('sub/c.txt')\n"
        "with zipfile.ZipFile(sys.argv[1] + '/dotted.zip', 'w') as z:\n"
        "    for n in ('./', './a.txt', './sub/', './sub/c.txt'):\n"
        "        z.writestr(n, '' if n.endswith('/') else open(n, 'rb').read())\n"
        "with zipfile.ZipFile(sys.argv[1] + '/one.zip', 'w') as z:\n"
        "    for n, d in (('/', ''), ('w/a.txt', 'first'), ('../w/a.txt', 'second'), ('x.txt', 'third'),\n"
        "                 ('./x.txt', 'fourth'), ('/x.txt', 'fifth'), ('x (2).txt', 'sixth'), ('w/', '')):\n"
        "        z.writestr(n, d)\n";
    std::string out;
    ASSERT_EQ(RunCapture("python3 -c " + Quote(script) + " " + Quote(temp.Path().string()) + " " + Quote(made.string()), &out), 0)
        << out;
    struct Case {
        std::string file;
        std::string listing; // name=content, as Python reads the archive written again
    };
    std::vector<Case> cases = {
        {"dot.zip", "a.txt=a\nsub/=\nsub/c.txt=c\n"},
        {"dotted.zip", "a.txt=a\nsub/=\nsub/c.txt=c\n"},
        {"one.zip", "w/a.txt=first\nw/a (2).txt=second\nx.txt=third\nx (3).txt=fourth\nx (4).txt=fifth\n"
                    "x (2).txt=sixth\nw/=\n"},
    };
    // An extra case where bsdtar is installed; with -a it chooses the zip format from the file
    // name's ending. Archiving "." gives entry names that start with "./".
    if (ToolAvailable("bsdtar")) {
        ASSERT_EQ(RunCapture("cd " + Quote(made.string()) + " && bsdtar -a -cf " + Quote(temp.File("tar.zip")) + " .", &out), 0)
            << out;
        cases.push_back({"tar.zip", "a.txt=a\nsub/=\nsub/c.txt=c\n"});
    }
    // Each archive is written twice; Python lists every copy in one run.
    std::string paths;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = temp.File(c.file);
        ZipDn other(0);
        ClsZip2* opened = other.Archive();
        opened->NewZip(Utf8Text(path));
        ASSERT_TRUE(opened->OpenZip()) << LogText(*opened);
        ASSERT_TRUE(opened->WriteZip(true, nullptr, nullptr)) << LogText(*opened);
        // Keeps the result of the first write, as the second one replaces the file. Both are
        // compared with the same listing, so a name that got another number in the second write
        // would show.
        fs::copy_file(path, path + ".first");
        ASSERT_TRUE(opened->WriteZip(true, nullptr, nullptr)) << LogText(*opened);
        // The order of the paths, first copy before second, has to match the loops that read the
        // output below.
        paths += " " + Quote(path + ".first") + " " + Quote(path);
    }
    const std::string check = "import sys, zipfile\n"
                              "for p in sys.argv[1:]:\n"
                              "    z = zipfile.ZipFile(p)\n"
                              "    print(p, z.testzip())\n"
                              "    for i in z.infolist(): print(i.filename + '=' + z.read(i).decode())\n";
    ASSERT_EQ(RunCapture("python3 -c " + Quote(check) + paths, &out), 0) << out;
    std::istringstream lines(out);
    std::string line;
    // Reads the heading of the first archive. After that the inner loop reads one line too far
    // each time and stops at the next heading, which stays in line for the check in the following
    // round.
    std::getline(lines, line);
    for (const Case& c : cases) {
        for (const char* copy : {".first", ""}) {
            const std::string path = temp.File(c.file) + copy;
            SCOPED_TRACE(path);
            // The None is the result of testzip: each stored CRC matched its data.
            EXPECT_EQ(line, path + " None");
            // bsdtar orders its entries its own way.
            std::vector<std::string> got, expected;
            while (std::getline(lines, line) && line.rfind(temp.Path().string(), 0) != 0) got.push_back(line);
            std::istringstream expectedLines(c.listing);
            for (std::string entry; std::getline(expectedLines, entry);) expected.push_back(entry);
            // Only this listing is sorted. For the others the order of the entries is part of what
            // is checked.
            if (c.file == "tar.zip") {
                std::sort(got.begin(), got.end());
                std::sort(expected.begin(), expected.end());
            }
            EXPECT_EQ(got, expected);
        }
    }
}
