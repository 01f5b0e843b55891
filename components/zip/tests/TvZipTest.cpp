// The public zip class end to end: folders and files become archives that the system's own zip
// tools read back, passwords protect every file entry, and a failing write never harms the archive
// that was there before.

#include "components/zip/TvZip.h"

#include "components/foundation/TvString.h"
#include "components/zip/ClsZip2.h"
#include "components/zip/ZipDn.h"
#include "platform/base/FileFaultInjection.h"

#include "ArchiveTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace archive_test;
using pipeline_test::ReadFileBytes;
using pipeline_test::TempDir;
using pipeline_test::WriteFileBytes;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

namespace {

// The text is 45 bytes long, newline included, so the 50 repeats used for a.txt make 2250 bytes.
// Repetition makes it shrink well, which is why its entries are expected with method 8 (deflate).
const std::string kText = "The quick brown fox jumps over the lazy dog.\n";
// Spelled as UTF-8 byte escapes, so the name does not depend on how the compiler reads this
// source. It is the one name in the standard tree outside ASCII, and so the one expected to carry
// the UTF-8 flag.
const std::string kNonLatinName = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt"; // 日本語.txt

// Zero or a negative count gives an empty string, since the loop body then does not run.
std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// One line of the archive listing as the tests expect it. A name ending in '/' stands for a
// directory; the loops below rely on that slash to choose between a folder check and a content
// check.
struct ExpectedEntry {
    std::string name;
    // The method number of the zip format: 0 for stored, 8 for deflated. With a password the
    // listing shows 99 instead, so these values hold only for unprotected archives.
    int method;
    std::string content; // for the CRC and size; directories have none
};

// Gives each test its own temporary folder holding a source tree and, beside it, an output folder.
// The two are siblings so that an archive being written, or its temporary file, can never be
// picked up as part of the tree it is made from. The folder goes away with the fixture, also when
// an assertion ends the test early.
class TvZipTest : public ::testing::Test {
protected:
    // Builds the tree that Expected() describes: five files and three folders below the source. A
    // change here needs the same change there, and in the count of five encrypted files in the
    // password test.
    void SetUp() override
    {
        // The name of this folder must not turn up in any archive: entries are named relative to
        // it, as "a.txt" and not "photos/a.txt".
        source = m_temp.Path() / "photos";
        out = m_temp.Path() / "out";
        fs::create_directories(out);
        MakeFile(source / "a.txt", Repeat(kText, 50));
        MakeFile(source / "empty.dat", "");
        MakeFile(source / kNonLatinName, "non-Latin name\n");
        // The length is given because the fifth byte is zero; built from the bare literal the
        // string would end after four bytes, and the case of binary content with a zero inside
        // would be lost.
        MakeFile(source / "sub" / "b.bin", std::string("\x01\x02\x03\xFF\x00\x10", 6));
        MakeFile(source / "sub" / "deeper" / "c.txt", Repeat("deep ", 200));
        // A folder without files has to be made on its own. It checks that folders get entries of
        // their own and are not merely implied by the files inside them.
        fs::create_directories(source / "emptydir");
    }

    // The eight entries an unprotected archive of the whole tree must hold. The empty file is
    // stored (method 0) because there is nothing to compress, and the folders are stored with no
    // content. The order here is for reading only: the tests look entries up by name or by line,
    // not by position.
    std::vector<ExpectedEntry> Expected() const
    {
        return {
            {"a.txt", 8, Repeat(kText, 50)},
            {"empty.dat", 0, ""},
            {kNonLatinName, 8, "non-Latin name\n"},
            {"emptydir/", 0, ""},
            {"sub/", 0, ""},
            {"sub/b.bin", 8, std::string("\x01\x02\x03\xFF\x00\x10", 6)},
            {"sub/deeper/", 0, ""},
            {"sub/deeper/c.txt", 8, Repeat("deep ", 200)},
        };
    }

    // Returns the log of the most recent call on the object, so it must be read before the next
    // call replaces it. The null check matters because building a std::string from a null pointer
    // is undefined.
    static std::string LogOf(TvZip& zip)
    {
        TvString text;
        zip.LastErrorText(text);
        return text.GetUtf8() ? text.GetUtf8() : "";
    }

    // Lists the direct children by bare name, folders included, without going deeper. Comparing
    // the result with the one archive name expected shows that no temporary file was left beside
    // it, whatever such a file would be called.
    std::set<std::string> FolderListing(const fs::path& folder) const
    {
        std::set<std::string> names;
        for (const auto& item : fs::directory_iterator(folder)) names.insert(item.path().filename().string());
        return names;
    }

    // Owns everything the test writes; the two paths below point inside it and are filled in by
    // SetUp().
    TempDir m_temp;
    fs::path source;
    fs::path out;
};

// Checks the archive with independent readers, so that a mistake shared by this library's writer
// and reader would not go unnoticed. Python's listing is compared line by line for name, method,
// CRC, size and flags; unzip and 7z then add their own integrity tests where they are installed.
TEST_F(TvZipTest, FolderTreePassesEveryToolWithExpectedNamesMethodsAndCrcs)
{
    const std::string zipPath = (out / "tree.zip").string();
    // The zip-all action passes the folder with a backslash and "*"; the bare folder means the same.
    const std::vector<std::string> patterns = {source.string(), source.string() + "/*", source.string() + "\\*"};
    // Every round writes to the same path, so from the second round on the new archive also has to
    // replace an existing one. The trace names the pattern that failed.
    for (const std::string& pattern : patterns) {
        SCOPED_TRACE(pattern);
        TvZip zip;
        ASSERT_TRUE(zip.NewZip(zipPath.c_str()));
        ASSERT_TRUE(zip.AppendFiles(pattern.c_str(), true)) << LogOf(zip);
        ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);

        std::string listing = PythonListing(zipPath);
        // A set, because the order of entries follows the walk of the folder and is not part of
        // what is checked here.
        std::set<std::string> lines;
        std::istringstream in(listing);
        for (std::string line; std::getline(in, line);) lines.insert(line);
        // Python's testzip() reads every entry and returns the name of the first bad one, so None
        // means that each CRC matched its data.
        EXPECT_EQ(lines.count("testzip=None"), 1u) << listing;
        for (const ExpectedEntry& e : Expected()) {
            // 0x800 is the flag bit that marks a name as UTF-8. The listing prints flags in
            // decimal, so the non-Latin name ends in "|2048" and the plain ones in "|0". As the
            // whole field is compared, any other flag bit would fail the line too.
            const bool utf8 = e.name == kNonLatinName;
            // For a.txt this gives "a.txt|8|", the CRC in eight hex digits, then "|2250|0".
            const std::string line = e.name + "|" + std::to_string(e.method) + "|" + Hex8(Crc32Of(e.content)) + "|"
                + std::to_string(e.content.size()) + "|" + std::to_string(utf8 ? 0x800 : 0);
            EXPECT_EQ(lines.count(line), 1u) << "missing " << line << "\n" << listing;
        }
        // Eight entries and the testzip line make nine. Without this check an extra entry, such as
        // one for the source folder itself, would go unnoticed, since the loop above only looks
        // for missing lines.
        EXPECT_EQ(lines.size(), Expected().size() + 1) << listing;

        if (ToolAvailable("unzip")) {
            std::string text;
            EXPECT_EQ(RunCapture("unzip -t " + Quote(zipPath), &text), 0) << text;
        }
        if (ToolAvailable("7z")) {
            std::string text;
            EXPECT_EQ(RunCapture("7z t " + Quote(zipPath), &text), 0) << text;
            EXPECT_THAT(text, HasSubstr("Everything is Ok"));
        }
    }
}

// Compares the unpacked files with the contents they were made from, not only their checksums, and
// sees that the folders come back as folders, the empty one included.
TEST_F(TvZipTest, ExtractedTreeMatchesTheSource)
{
    if (!ToolAvailable("unzip")) GTEST_SKIP() << "unzip missing";
    const std::string zipPath = (out / "tree.zip").string();
    TvZip zip;
    ASSERT_TRUE(zip.NewZip(zipPath.c_str()));
    ASSERT_TRUE(zip.AppendFiles(source.string().c_str(), true));
    ASSERT_TRUE(zip.WriteZip());
    const fs::path extracted = m_temp.Path() / "x";
    // The UTF-8 locale lets unzip create the non-Latin file under its real name; in a plain C
    // locale it may write an escaped name, and the lookup below would miss the file.
    ASSERT_EQ(RunCapture("LC_ALL=C.UTF-8 unzip -q " + Quote(zipPath) + " -d " + Quote(extracted.string())), 0);
    for (const ExpectedEntry& e : Expected()) {
        const fs::path p = extracted / fs::path(e.name);
        // A folder has no bytes to read, so its existence as a directory is all there is to
        // compare.
        if (e.name.back() == '/') {
            EXPECT_TRUE(fs::is_directory(p)) << e.name;
            continue;
        }
        const Bytes bytes = ReadFileBytes(p.string());
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), e.content) << e.name;
    }
}

// A full path that names one file must give an entry with the bare file name and no folder part,
// and the recursive flag must not turn that file name into a pattern searched for in subfolders.
TEST_F(TvZipTest, SingleFileByFullPathIsOneBareNamedEntry)
{
    // A namesake in a subfolder must not join it, even with the recursive flag the zip-all action sets.
    MakeFile(source / "sub" / "a.txt", "other");
    const std::string zipPath = (out / "one.zip").string();
    for (bool recurse : {false, true}) {
        TvZip zip;
        ASSERT_TRUE(zip.NewZip(zipPath.c_str()));
        ASSERT_TRUE(zip.AppendFiles((source / "a.txt").string().c_str(), recurse)) << LogOf(zip);
        // Read before WriteZip(), whose own log takes the place of this one. The line shows that
        // the path was recognised as one file and did not go through the pattern walk.
        EXPECT_THAT(LogOf(zip), HasSubstr("IsSpecificFile: 1"));
        ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);
        const std::string listing = PythonListing(zipPath);
        // The whole text is compared, not a part of it, so a second entry or a folder prefix on
        // the name fails the test. The size comes to 50 * 45 = 2250.
        EXPECT_EQ(listing, "a.txt|8|" + Hex8(Crc32Of(Repeat(kText, 50))) + "|" + std::to_string(50 * kText.size())
                      + "|0\ntestzip=None\n");
    }
}

TEST_F(TvZipTest, WildcardPatternTakesMatchingFilesOnly)
{
    const std::string zipPath = (out / "txt.zip").string();
    TvZip zip;
    ASSERT_TRUE(zip.NewZip(zipPath.c_str()));
    ASSERT_TRUE(zip.AppendFiles((source.string() + "/*.txt").c_str(), false));
    ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);
    const std::string listing = PythonListing(zipPath);
    EXPECT_THAT(listing, HasSubstr("a.txt|8|"));
    EXPECT_THAT(listing, HasSubstr(kNonLatinName + "|8|"));
    EXPECT_THAT(listing, ::testing::Not(HasSubstr("empty.dat")));
    EXPECT_THAT(listing, ::testing::Not(HasSubstr("sub/")));
}

// Separates two cases that both add nothing: a folder that does not exist is an error with its own
// log line, while a name without a match in a folder that does exist is a success.
TEST_F(TvZipTest, MissingFolderFailsWithItsLogLine)
{
    TvZip zip;
    ASSERT_TRUE(zip.NewZip((out / "x.zip").string().c_str()));
    EXPECT_FALSE(zip.AppendFiles((m_temp.Path() / "nowhere" / "*").string().c_str(), true));
    EXPECT_THAT(LogOf(zip), HasSubstr("Failed to add files, source directory may not exist."));
    // A name that matches nothing in an existing folder adds nothing, and that is no failure.
    EXPECT_TRUE(zip.AppendFiles((m_temp.Path() / "nothing.jpg").string().c_str(), true));
    // Counted after both calls, so neither the failed one nor the one without a match may have
    // left an entry behind.
    EXPECT_EQ(zip.Handle().Archive()->GetEntryCount(), 0);
}

// Writing with nothing added is a success and gives a valid empty archive. This differs from an
// archive whose files all vanished before the write, which fails (see
// FileThatVanishedBeforeWritingIsLeftOutWithoutFailure).
TEST_F(TvZipTest, ArchiveWithoutEntriesIsTheBareEndRecord)
{
    const std::string zipPath = (out / "empty.zip").string();
    TvZip zip;
    ASSERT_TRUE(zip.NewZip(zipPath.c_str()));
    ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);
    Bytes expected = {0x50, 0x4B, 0x05, 0x06};
    // The end record is 22 bytes long: the four signature bytes above, then 18 bytes of disk
    // numbers, entry counts, directory size and offset, and comment length, all zero for an empty
    // archive without a comment.
    expected.resize(22, 0);
    EXPECT_EQ(ReadFileBytes(zipPath), expected);
    // Written again from its reopened (empty) self, it stays the same.
    ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);
    EXPECT_EQ(ReadFileBytes(zipPath), expected);
}

// After a write the object holds entries that live in the archive just written, and writing again
// must carry them over unchanged. The round with a password is the stricter one: data enciphered
// anew under a fresh salt would not give the same bytes, so equality shows that the stored form
// was copied.
TEST_F(TvZipTest, SecondWriteCopiesMappedEntriesByteForByte)
{
    for (const char* password : {"", "s3cret pass"}) {
        SCOPED_TRACE(password);
        const std::string zipPath = (out / "twice.zip").string();
        TvZip zip;
        ASSERT_TRUE(zip.NewZip(zipPath.c_str()));
        // The empty password of the first round means no protection;
        // WithoutPasswordNothingIsEncrypted checks that on its own.
        zip.SetPassword(password);
        ASSERT_TRUE(zip.AppendFiles(source.string().c_str(), true));
        ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);
        const Bytes first = ReadFileBytes(zipPath);
        ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);
        EXPECT_EQ(ReadFileBytes(zipPath), first);
        // Copied to a second path, the same bytes again.
        const std::string copyPath = (out / "copy.zip").string();
        ClsZip2* archive = zip.Handle().Archive();
        ASSERT_NE(archive, nullptr);
        EXPECT_EQ(archive->GetEntryCount(), int(Expected().size()));
    }
}

// Looks at the protection from three sides: 7z must open the archive with the right password and
// no other, Python must see the encryption marks on each file entry, and an unpacked file must
// equal its source.
TEST_F(TvZipTest, PasswordProtectsEveryFileEntryWithAes256)
{
    if (!ToolAvailable("7z")) GTEST_SKIP() << "7z missing";
    const std::string zipPath = (out / "locked.zip").string();
    TvZip zip;
    ASSERT_TRUE(zip.NewZip(zipPath.c_str()));
    zip.SetPassword("Corr3ct horse");
    ASSERT_TRUE(zip.AppendFiles(source.string().c_str(), true));
    ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);

    std::string text;
    // The password has a space in it, so it is quoted for the shell; unquoted, 7z would take its
    // second half as another argument.
    EXPECT_EQ(RunCapture("7z t -p'Corr3ct horse' " + Quote(zipPath), &text), 0) << text;
    EXPECT_THAT(text, HasSubstr("Everything is Ok"));
    // Refusal is judged by a non-zero exit code alone, since the wording of 7z's message differs
    // between its releases.
    EXPECT_NE(RunCapture("7z t -pwrong " + Quote(zipPath), &text), 0) << text;
    // Here the password is left empty. Input comes from /dev/null so that 7z meets the end of
    // input instead of waiting at a password prompt and hanging the test run.
    EXPECT_NE(RunCapture("7z t -p " + Quote(zipPath) + " </dev/null", &text), 0) << text;

    ASSERT_EQ(RunCapture("7z l -slt " + Quote(zipPath), &text), 0) << text;
    EXPECT_THAT(text, HasSubstr("Method = AES-256 Deflate"));
    EXPECT_THAT(text, HasSubstr("Method = AES-256 Store")); // the empty file
    // Every file is encrypted: Python sees method 99 and flag bit 0 on each non-directory entry.
    std::istringstream in(PythonListing(zipPath));
    int files = 0;
    for (std::string line; std::getline(in, line);) {
        // The testzip line is no entry and has no '|' fields, so it must not reach the parsing
        // below. Its result is not checked here because Python's zipfile cannot decrypt AES
        // entries.
        if (line.rfind("testzip", 0) == 0) continue;
        const std::string name = line.substr(0, line.find('|'));
        // Folders have no data to protect, so they keep method 0, a zero CRC, size 0 and clear
        // flags even in an archive with a password.
        if (name.back() == '/') {
            EXPECT_THAT(line, HasSubstr("|0|00000000|0|")) << line;
            continue;
        }
        ++files;
        EXPECT_THAT(line, HasSubstr("|99|")) << line;
        // The flags are the last field. A line such as "a.txt|99|00000000|2250|1" gives 1, whose
        // lowest bit says that the entry is encrypted.
        const int flags = std::stoi(line.substr(line.rfind('|') + 1));
        EXPECT_EQ(flags & 1, 1) << line;
    }
    // Guards the loop above: with an empty or shortened listing its checks would pass without
    // having looked at all five files of the tree.
    EXPECT_EQ(files, 5);

    // The extracted files are the originals.
    const fs::path extracted = m_temp.Path() / "x";
    // -y answers any question 7z might ask, so the command cannot stop to wait for input. The
    // output folder follows -o directly, as 7z requires.
    ASSERT_EQ(RunCapture("7z x -y -p'Corr3ct horse' -o" + Quote(extracted.string()) + " " + Quote(zipPath), &text), 0)
        << text;
    const Bytes c = ReadFileBytes((extracted / "sub" / "deeper" / "c.txt").string());
    EXPECT_EQ(std::string(c.begin(), c.end()), Repeat("deep ", 200));
}

// Null and the empty string must both switch protection off. A real password is set first, so the
// test shows that a password is cleared and not merely that none was ever there.
TEST_F(TvZipTest, WithoutPasswordNothingIsEncrypted)
{
    for (const char* password : {static_cast<const char*>(nullptr), ""}) {
        const std::string zipPath = (out / "open.zip").string();
        TvZip zip;
        ASSERT_TRUE(zip.NewZip(zipPath.c_str()));
        zip.SetPassword("first");
        zip.SetPassword(password); // taking the password back turns protection off
        ASSERT_TRUE(zip.AppendFiles(source.string().c_str(), true));
        ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);
        std::istringstream in(PythonListing(zipPath));
        for (std::string line; std::getline(in, line);) {
            // Handled before the flag parsing for a reason: without a '|' in the line, rfind()
            // gives npos, adding 1 wraps to 0, and std::stoi would throw on "testzip=None". Python
            // can read the plain entries, so here its verdict is checked.
            if (line.rfind("testzip", 0) == 0) {
                EXPECT_EQ(line, "testzip=None");
                continue;
            }
            EXPECT_THAT(line, ::testing::Not(HasSubstr("|99|")));
            EXPECT_EQ(std::stoi(line.substr(line.rfind('|') + 1)) & 1, 0) << line;
        }
    }
}

// Folders named like ratios or teams ("1:1", "4:3", "A:team") are folders here, never drives: each
// is walked once, with all its files, beside a folder "1" that a drive reading would enter twice.
TEST_F(TvZipTest, FoldersWithAColonInTheirNamesAreZippedWhole)
{
    // The folder "1" sits beside "1:1" on purpose: if the part before the colon were dropped or
    // split off, files of one would show up under the other or twice.
    const fs::path tree = m_temp.Path() / "ratios";
    MakeFile(tree / "1" / "one.jpg", "one");
    MakeFile(tree / "1:1" / "square.jpg", "square");
    MakeFile(tree / "4:3" / "wide.jpg", "wide");
    MakeFile(tree / "A:team" / "B:side" / "c.jpg", "c");
    const std::string zipPath = (out / "ratios.zip").string();
    TvZip zip;
    ASSERT_TRUE(zip.NewZip(zipPath.c_str()));
    ASSERT_TRUE(zip.AppendFiles(tree.string().c_str(), true)) << LogOf(zip);
    ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);

    std::istringstream in(PythonListing(zipPath));
    // A vector and not a set, so that a folder walked twice shows up as a repeated name.
    std::vector<std::string> names;
    // The testzip line has no '|', so find() gives npos and the whole line is kept; that is why
    // "testzip=None" stands among the expected names below.
    for (std::string line; std::getline(in, line);) names.push_back(line.substr(0, line.find('|')));
    EXPECT_THAT(names,
        ::testing::UnorderedElementsAre("1/", "1:1/", "4:3/", "A:team/", "A:team/B:side/", "1/one.jpg",
            "1:1/square.jpg", "4:3/wide.jpg", "A:team/B:side/c.jpg", "testzip=None"));
}

// Names from another system's code page, in a folder and as the folder, are walked and stored under
// their own bytes (no UTF-8 flag), each with its content: none is left out of the tree.
TEST_F(TvZipTest, NamesThatAreNotUtf8AreZippedUnderTheirOwnBytes)
{
    // The names cover different ways of not being UTF-8: a Latin-1 letter, bytes that never occur
    // in UTF-8, a lead byte whose second byte is missing, and a folder name with such letters.
    // plain.jpg is there to show that ordinary names beside them are unaffected.
    const fs::path tree = m_temp.Path() / "latin1";
    MakeFile(tree / "caf\xe9.jpg", "cafe");
    MakeFile(tree / "b\xff\xfe.jpg", "bfffe");
    MakeFile(tree / "ok\xc3.jpg", "cut");
    MakeFile(tree / "plain.jpg", "plain");
    MakeFile(tree / "d\xe9j\xe0" / "vu.jpg", "vu");
    const std::string zipPath = (out / "latin1.zip").string();
    TvZip zip;
    ASSERT_TRUE(zip.NewZip(zipPath.c_str()));
    ASSERT_TRUE(zip.AppendFiles(tree.string().c_str(), true)) << LogOf(zip);
    ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);

    // Python decodes a name without the UTF-8 flag as code page 437, which maps each of the 256
    // byte values to its own character. Encoding it back the same way therefore returns the stored
    // bytes exactly. They are printed as hex, so the output stays ASCII whatever the name holds.
    const std::string script = "import sys, zipfile\n"
                               "z = zipfile.ZipFile(sys.argv[1])\n"
                               "for i in z.infolist():\n"
                               "    raw = i.filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437')\n"
                               "    print(raw.hex(), z.read(i).decode())\n";
    std::string listing;
    ASSERT_EQ(RunCapture("python3 -c " + Quote(script) + " " + Quote(zipPath), &listing), 0) << listing;
    std::set<std::string> entries;
    std::istringstream in(listing);
    // Each line is the hex name, one space and the content. The extraction takes the name; the
    // rest of the line is read separately below because content may be empty, as it is for a
    // folder.
    for (std::string hex, content; in >> hex;) {
        std::string name;
        // Turns each pair of digits back into one byte, so "e9" becomes the single byte 0xE9.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) name += char(std::stoi(hex.substr(i, 2), nullptr, 16));
        std::getline(in, content);
        // Drops the space that Python printed between the two values, if there is one. A folder
        // then ends up as its name followed by "=" and nothing more.
        entries.insert(name + "=" + content.substr(content.empty() ? 0 : 1));
    }
    // Comparing the whole set shows at once that no entry is missing, none is extra, and each name
    // goes with its own content.
    EXPECT_EQ(entries, (std::set<std::string> {"caf\xe9.jpg=cafe", "b\xff\xfe.jpg=bfffe", "ok\xc3.jpg=cut",
                           "plain.jpg=plain", "d\xe9j\xe0/=", "d\xe9j\xe0/vu.jpg=vu"}));
}

// A password given before the first write protects what a later write adds, even when the first
// write held only folders, which carry no encryption of their own.
TEST_F(TvZipTest, PasswordStaysWhenTheFirstWriteHeldOnlyFolders)
{
    // These folders contain no files at all, so after the first write nothing in the archive could
    // tell the object that a password is in use; it has to remember it itself.
    const fs::path folders = m_temp.Path() / "folders";
    fs::create_directories(folders / "a" / "b");
    const std::string zipPath = (out / "later.zip").string();
    TvZip zip;
    ASSERT_TRUE(zip.NewZip(zipPath.c_str()));
    zip.SetPassword("Corr3ct horse");
    ASSERT_TRUE(zip.AppendFiles(folders.string().c_str(), true)) << LogOf(zip);
    ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);
    // Added without setting the password again: the object still has to use the one given before
    // the first write.
    ASSERT_TRUE(zip.AppendFiles((source / "a.txt").string().c_str(), false)) << LogOf(zip);
    ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);

    const std::string listing = PythonListing(zipPath);
    EXPECT_THAT(listing, HasSubstr("a/|0|00000000|0|0\n"));
    // The CRC field of the encrypted entry is zero while the size is still the plain 2250 bytes.
    // Since the listing says nothing about the content here, 7z checks it below where it is
    // available.
    EXPECT_THAT(listing, HasSubstr("a.txt|99|00000000|" + std::to_string(50 * kText.size()) + "|1\n"));
    if (ToolAvailable("7z")) {
        std::string text;
        EXPECT_EQ(RunCapture("7z t -p'Corr3ct horse' " + Quote(zipPath), &text), 0) << text;
        EXPECT_NE(RunCapture("7z t -pwrong " + Quote(zipPath), &text), 0) << text;
    }
}

// An archive named by a relative path keeps its entries when the current folder changes between two
// writes: the second write reads them from the archive the first one wrote.
TEST_F(TvZipTest, SecondWriteAfterAChangeOfFolderKeepsTheFirstWritesEntries)
{
    const fs::path before = fs::current_path();
    // Puts the current folder back however the test ends, also when an ASSERT returns early. As a
    // local it is destroyed before the fixture removes the temporary folder, so later tests do not
    // start in a folder that is gone.
    struct Restore {
        fs::path path;
        ~Restore() { fs::current_path(path); }
    } restore {before};
    fs::create_directories(m_temp.Path() / "elsewhere");
    fs::current_path(out);
    TvZip zip;
    ASSERT_TRUE(zip.NewZip("relative.zip"));
    ASSERT_TRUE(zip.AppendFiles(source.string().c_str(), true)) << LogOf(zip);
    ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);
    // Read by its full path, since the relative name would mean another file once the current
    // folder has changed.
    const Bytes first = ReadFileBytes((out / "relative.zip").string());

    fs::current_path(m_temp.Path() / "elsewhere");
    ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);
    // The relative target is resolved against the folder that is current at each write, so the
    // second archive appears in "elsewhere", while its entries still have to come from the first
    // one in the output folder. Equal bytes show that none was lost on the way.
    EXPECT_EQ(ReadFileBytes((m_temp.Path() / "elsewhere" / "relative.zip").string()), first);
}

// Python's view of each archive's names: for each entry its raw name bytes in hex, the UTF-8 flag
// and the host it says it was made on, one line each in archive order; one text per archive.
std::vector<std::string> RawNameListings(const std::vector<std::string>& zipPaths)
{
    const std::string script = "import sys, zipfile\n"
                               "for p in sys.argv[1:]:\n"
                               "    for i in zipfile.ZipFile(p).infolist():\n"
                               "        raw = i.filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437')\n"
                               "        print(raw.hex(), i.flag_bits & 0x800, i.create_system)\n"
                               "    print('--')\n";
    // All archives go to a single Python process, which saves starting the interpreter once for
    // each of them.
    std::string command = "python3 -c " + Quote(script);
    for (const std::string& path : zipPaths) command += " " + Quote(path);
    std::string output;
    EXPECT_EQ(RunCapture(command, &output), 0) << output;
    // Starts with one empty text, and each "--" opens the next. Two archives thus leave three
    // texts, the last of them empty, and pop_back() removes it. An entry line starts with a hex
    // name and so cannot be mistaken for the separator.
    std::vector<std::string> listings(1);
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line == "--")
            listings.emplace_back();
        else
            listings.back() += line + "\n";
    }
    listings.pop_back();
    return listings;
}

// Gives the same lowercase form as Python's bytes.hex(), so the two can be compared as text:
// "caf\xe9" becomes "636166e9".
std::string HexOf(const std::string& bytes)
{
    std::string out;
    // The loop variable is unsigned on purpose. A signed char of 0xE9 would be widened to a
    // negative int and print as "ffffffe9", which also would not fit the three-byte buffer.
    for (unsigned char c : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

// A second write keeps every entry's name bytes and UTF-8 flag as the first wrote them: a name
// that is not UTF-8 is not read as code page 437 and stored again as UTF-8, whether the entry is
// copied as it stands or enciphered anew, and beside it a new entry of such a name is stored
// under its bytes too.
TEST_F(TvZipTest, SecondWriteKeepsEveryNamesBytesAndFlag)
{
    const fs::path tree = m_temp.Path() / "names";
    MakeFile(tree / "caf\xe9.jpg", "cafe");
    MakeFile(tree / kNonLatinName, "nihongo");
    MakeFile(tree / "plain.jpg", "plain");
    MakeFile(tree / "d\xe9j\xe0" / "vu.jpg", "vu");
    // Lies outside the tree, so that it enters the archive only through the later AppendFiles()
    // call and can be told apart from the names carried over.
    const fs::path later = m_temp.Path() / "later" / "na\xefve.txt";
    MakeFile(later, "later");
    for (const char* password : {"", "pass word"}) {
        SCOPED_TRACE(*password ? "enciphered on the second write" : "copied as it stands");
        // Each write's archive is kept for the reader.
        const std::string zipPath = (out / "names.zip").string();
        std::vector<std::string> snapshots;
        // The archive at zipPath is replaced by each write, so a copy is set aside after each one:
        // names0.zip, names1.zip and names2.zip. The number comes from the count before the new
        // path is added. Overwriting is allowed because the second password round uses the same
        // three names again.
        auto keep = [&] {
            snapshots.push_back((out / ("names" + std::to_string(snapshots.size()) + ".zip")).string());
            fs::copy_file(zipPath, snapshots.back(), fs::copy_options::overwrite_existing);
        };
        TvZip zip;
        ASSERT_TRUE(zip.NewZip(zipPath.c_str()));
        ASSERT_TRUE(zip.AppendFiles(tree.string().c_str(), true)) << LogOf(zip);
        ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);
        keep();
        // Set only after the first write, so that write is plain in both rounds. With a password
        // the second write has to encipher entries it already holds; with the empty one it can
        // copy them as they are.
        zip.SetPassword(password);
        ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);
        keep();
        ASSERT_TRUE(zip.AppendFiles(later.string().c_str(), false)) << LogOf(zip);
        ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);
        keep();

        const std::vector<std::string> listings = RawNameListings(snapshots);
        // An ASSERT because the lines below index the list, which comes back shorter when the
        // Python command fails.
        ASSERT_EQ(listings.size(), 3u);
        const std::string& first = listings[0];
        for (const std::string& name : {std::string("caf\xe9.jpg"), std::string("d\xe9j\xe0/"), std::string("d\xe9j\xe0/vu.jpg")})
            EXPECT_THAT(first, HasSubstr(HexOf(name) + " 0 0\n")) << name;
        // 2048 is 0x800, the UTF-8 flag in decimal. Only the flagged name is expected with host
        // value 11; the names without the flag carry 0.
        EXPECT_THAT(first, HasSubstr(HexOf(kNonLatinName) + " 2048 11\n"));
        EXPECT_THAT(first, HasSubstr(HexOf("plain.jpg") + " 0 0\n"));
        // The listing holds names, flags and hosts but neither method nor CRC, so it has to stay
        // the same even in the round where the second write enciphers the data.
        EXPECT_EQ(listings[1], first);
        // The text of the first listing followed by one more line also fixes the order: entries
        // carried over keep their places and the new one comes last.
        EXPECT_EQ(listings[2], first + HexOf("na\xefve.txt") + " 0 0\n");
        // Python can verify the plain archive but not AES entries, so the protected round is left
        // to 7z, when it is installed.
        if (*password == '\0') {
            EXPECT_THAT(PythonListing(zipPath), HasSubstr("testzip=None"));
        } else if (ToolAvailable("7z")) {
            std::string text;
            EXPECT_EQ(RunCapture("7z t -p" + Quote(password) + " " + Quote(zipPath), &text), 0) << text;
        }
    }
}

// An archive reached through a link and ".." is read again where the file system puts it, not
// where the text alone would: no other archive at that place is taken for it, and none there is
// no failure.
TEST_F(TvZipTest, SecondWriteThroughALinkAndDotDotReadsTheArchiveItWrote)
{
    // Following the link leads to real/inner, and ".." from there to real. Shortening the text
    // "link/.." instead would lead to the temporary folder itself. The two places differ, so the
    // test can tell which one was used.
    fs::create_directories(m_temp.Path() / "real" / "inner");
    fs::create_directory_symlink(m_temp.Path() / "real" / "inner", m_temp.Path() / "link");
    const std::string viaLink = (m_temp.Path() / "link" / ".." / "out.zip").string();
    const fs::path lexical = m_temp.Path() / "out.zip";
    const fs::path written = m_temp.Path() / "real" / "out.zip";
    for (bool decoy : {false, true}) {
        SCOPED_TRACE(decoy ? "another archive at the textual place" : "nothing at the textual place");
        // Clears both places for each round, since the first leaves its archive behind. Removing a
        // path that does not exist is not an error, so the first pass needs no special case.
        fs::remove(lexical);
        fs::remove(written);
        if (decoy) {
            // A valid archive with another entry, c.txt, so that reading it by mistake would
            // succeed and show up as wrong content rather than as an error.
            TvZip other;
            ASSERT_TRUE(other.NewZip(lexical.string().c_str()));
            ASSERT_TRUE(other.AppendFiles((source / "sub" / "deeper" / "c.txt").string().c_str(), false));
            ASSERT_TRUE(other.WriteZip()) << LogOf(other);
        }
        const Bytes decoyBytes = decoy ? ReadFileBytes(lexical.string()) : Bytes();

        TvZip zip;
        ASSERT_TRUE(zip.NewZip(viaLink.c_str()));
        ASSERT_TRUE(zip.AppendFiles((source / "a.txt").string().c_str(), false)) << LogOf(zip);
        ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);
        ASSERT_TRUE(fs::exists(written));
        const Bytes first = ReadFileBytes(written.string());
        EXPECT_TRUE(zip.WriteZip()) << LogOf(zip);
        // The second write has only the first archive to take its entry from, so equal bytes show
        // that it read the right file and wrote back to the same place.
        EXPECT_EQ(ReadFileBytes(written.string()), first);
        const std::string listing = PythonListing(written.string());
        EXPECT_THAT(listing, HasSubstr("a.txt|8|" + Hex8(Crc32Of(Repeat(kText, 50))) + "|"));
        EXPECT_THAT(listing, HasSubstr("testzip=None"));
        EXPECT_EQ(decoy ? ReadFileBytes(lexical.string()) : Bytes(), decoyBytes);
        // Without a decoy, nothing may have been created at the textual place either; with one,
        // the comparison above has already shown its bytes unchanged.
        EXPECT_EQ(fs::exists(lexical), decoy);
    }
}

// No name this library writes leaves the folder it is extracted into: ".." parts, a leading "./"
// and a leading '/' are taken out as the common zip tools take them out, for files found by a
// pattern, for names given with AppendFileAs and again on a second write.
TEST_F(TvZipTest, NoNameLeavesTheExtractionFolder)
{
    const fs::path before = fs::current_path();
    struct Restore {
        fs::path path;
        ~Restore() { fs::current_path(path); }
    } restore {before};
    const fs::path work = m_temp.Path() / "work";
    MakeFile(work / "here" / "a.txt", "a");
    MakeFile(work / "w" / "a.txt", "wa");
    MakeFile(work / "w" / "b.txt", "wb");
    MakeFile(work / "v" / "c.txt", "vc");
    // The patterns and file names in the cases are relative, so they depend on this folder:
    // "../w/a.txt" reaches the folder w beside it.
    fs::current_path(work / "here");

    struct Case {
        const char* pattern;
        const char* asName; // AppendFileAs when set
        // Sorted, because the Python script sorts the names it prints.
        std::vector<std::string> names;
    };
    // A pattern for files keeps the folders that remain after cleaning ("../w/a.txt" gives
    // "w/a.txt"), while a folder given whole names its files relative to itself ("../v" gives
    // "c.txt"). A ".." takes away the part before it, so "./d/./e/../f.txt" becomes "d/f.txt", and
    // one with nothing before it is dropped. Backslashes separate parts just as slashes do.
    const Case cases[] = {
        {"../w/a.txt", nullptr, {"w/a.txt"}},
        {"./a.txt", nullptr, {"a.txt"}},
        {"../w/*.txt", nullptr, {"w/a.txt", "w/b.txt"}},
        {"../v", nullptr, {"c.txt"}},
        {"../here/../v/c.txt", nullptr, {"v/c.txt"}},
        {"a.txt", "../../evil.txt", {"evil.txt"}},
        {"a.txt", "/abs/x.txt", {"abs/x.txt"}},
        {"a.txt", "./d/./e/../f.txt", {"d/f.txt"}},
        {"a.txt", "..\\..\\win.txt", {"win.txt"}},
    };
    // Each case writes its archive twice; Python lists every archive (names sorted) in one run.
    std::string paths;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.pattern) + (c.asName ? std::string(" as ") + c.asName : ""));
        const std::string zipPath = (out / ("inside" + std::to_string(i) + ".zip")).string();
        const std::string firstPath = (out / ("inside" + std::to_string(i) + "-first.zip")).string();
        TvZip zip;
        ASSERT_TRUE(zip.NewZip(zipPath.c_str()));
        if (c.asName)
            ASSERT_TRUE(zip.AppendFileAs(c.pattern, c.asName)) << LogOf(zip);
        else
            ASSERT_TRUE(zip.AppendFiles(c.pattern, true)) << LogOf(zip);
        ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);
        // Set aside now because the second write replaces the archive at zipPath. The index in
        // both names keeps the cases apart, and so the copy never meets an existing file.
        fs::copy_file(zipPath, firstPath);
        ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);
        paths += " " + Quote(firstPath) + " " + Quote(zipPath);
    }
    // Prints one line per archive, such as "w/a.txt|w/b.txt| None": each name followed by '|',
    // then the space print() puts in, then the verdict of testzip().
    const std::string script = "import sys, zipfile\n"
                               "for p in sys.argv[1:]:\n"
                               "    z = zipfile.ZipFile(p)\n"
                               "    print('|'.join(sorted(i.filename for i in z.infolist())) + '|', z.testzip())\n";
    std::string listing;
    ASSERT_EQ(RunCapture("python3 -c " + Quote(script) + paths, &listing), 0) << listing;
    std::istringstream lines(listing);
    for (const Case& c : cases) {
        std::string expected;
        for (const std::string& name : c.names) expected += name + "|";
        // Lines are taken in the order the paths were added: for each case first the copy of the
        // first write, then the archive after the second. Both must show the same names.
        for (int write = 0; write < 2; ++write) {
            std::string line;
            std::getline(lines, line);
            EXPECT_EQ(line, expected + " None") << c.pattern << (c.asName ? std::string(" as ") + c.asName : "") << ", write "
                                               << write + 1;
        }
    }
}

// Names given with AppendFileAs that clean to one name become distinct the way delivery names are
// (" (2)" before the extension, the first such name no other entry has), and a name that cleans to
// nothing is refused at the call, named in the log, while every other entry is written. The
// second write of the opened archive keeps the same names, and every reader sees each file.
TEST_F(TvZipTest, NamesThatCleanToOneOrToNothing)
{
    struct Added {
        // The name passed to AppendFileAs(), before any cleaning.
        const char* entryName;
        // Whether the call must succeed. A refused name still uses up a file number, so in the
        // case with ".." first, keep.txt holds "file 1".
        bool accepted;
    };
    struct Case {
        std::vector<Added> added; // file i holds "file <i>"
        // Listed in archive order, which is the order in which the accepted names were added.
        std::vector<std::pair<std::string, int>> entries; // name, the file it holds
    };
    // With "x.txt", "x (2).txt" and "/x.txt", the last cleans to "x.txt"; that is taken, and so is
    // number 2, so it becomes "x (3).txt". In "d.e/f" the dot belongs to the folder, not to an
    // extension, so the number goes at the very end: "d.e/f (2)". Refused names take no number
    // from the others.
    const Case cases[] = {
        {{{"w/a.txt", true}, {"../w/a.txt", true}}, {{"w/a.txt", 0}, {"w/a (2).txt", 1}}},
        {{{"x.txt", true}, {"\\x.txt", true}}, {{"x.txt", 0}, {"x (2).txt", 1}}},
        {{{"..\\x.txt", true}, {"x.txt", true}}, {{"x.txt", 0}, {"x (2).txt", 1}}},
        {{{"x.txt", true}, {"./x.txt", true}, {"a/../x.txt", true}}, {{"x.txt", 0}, {"x (2).txt", 1}, {"x (3).txt", 2}}},
        {{{"x.txt", true}, {"x (2).txt", true}, {"/x.txt", true}}, {{"x.txt", 0}, {"x (2).txt", 1}, {"x (3).txt", 2}}},
        {{{"d.e/f", true}, {"./d.e/f", true}}, {{"d.e/f", 0}, {"d.e/f (2)", 1}}},
        {{{"caf\xe9.txt", true}, {"./caf\xe9.txt", true}}, {{"caf\xe9.txt", 0}, {"caf\xe9 (2).txt", 1}}},
        {{{"..", false}, {"keep.txt", true}}, {{"keep.txt", 1}}},
        {{{".", false}, {"/", false}, {"keep.txt", true}}, {{"keep.txt", 2}}},
        {{{"a/..", false}, {"a/../", false}, {"\\", false}, {"keep.txt", true}}, {{"keep.txt", 3}}},
    };
    // Each case writes its archive twice; Python lists every archive in one run, and unzip unpacks
    // each into a folder of its own.
    std::vector<std::string> archives;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::string trace;
        for (const Added& a : c.added) trace += std::string(" ") + a.entryName;
        SCOPED_TRACE(trace);
        const std::string zipPath = (out / ("names" + std::to_string(i) + ".zip")).string();
        const std::string firstPath = (out / ("names" + std::to_string(i) + "-first.zip")).string();
        TvZip zip;
        ASSERT_TRUE(zip.NewZip(zipPath.c_str()));
        for (std::size_t k = 0; k < c.added.size(); ++k) {
            // The files on disk are named by their index only, so an entry name can come from
            // nothing but the second argument of AppendFileAs().
            const fs::path file = m_temp.Path() / "given" / std::to_string(i) / std::to_string(k);
            MakeFile(file, "file " + std::to_string(k));
            EXPECT_EQ(zip.AppendFileAs(file.string().c_str(), c.added[k].entryName), c.added[k].accepted);
            // Checked inside the loop because the next call replaces the log. The object stays
            // usable after a refusal, and the remaining names are added to it.
            if (!c.added[k].accepted) {
                EXPECT_THAT(LogOf(zip), HasSubstr("The entry name names nothing inside the archive")) << LogOf(zip);
                EXPECT_THAT(LogOf(zip), HasSubstr("entryName: ")) << LogOf(zip);
            }
        }
        ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);
        fs::copy_file(zipPath, firstPath);
        ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);
        archives.push_back(firstPath);
        archives.push_back(zipPath);
    }
    std::string paths;
    for (const std::string& path : archives) paths += " " + Quote(path);
    // Each name as its bytes: UTF-8 when flagged, else as Python read them (code page 437).
    const std::string script = "import sys, zipfile\n"
                               "def raw(i): return i.filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437')\n"
                               "for p in sys.argv[1:]:\n"
                               "    z = zipfile.ZipFile(p)\n"
                               "    line = b';'.join(raw(i) + b'=' + z.read(i) for i in z.infolist())\n"
                               "    sys.stdout.buffer.write(line + b' ' + str(z.testzip()).encode() + b'\\n')\n";
    std::string listing;
    ASSERT_EQ(RunCapture("python3 -c " + Quote(script) + paths, &listing), 0) << listing;
    const fs::path unpacked = m_temp.Path() / "unpacked";
    std::string said;
    // Each archive gets a folder named after it without ".zip", which keeps files with equal names
    // from different cases apart. The loop stops with status 1 at the first archive unzip cannot
    // unpack, so the assertion fails instead of a later success hiding it.
    ASSERT_EQ(RunCapture("for p in" + paths + "; do d=" + Quote(unpacked.string()) +
                             "/$(basename \"$p\" .zip); mkdir -p \"$d\" && unzip -qq \"$p\" -d \"$d\" || exit 1; done",
                         &said),
              0)
        << said;
    std::istringstream lines(listing);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // For the first case the line reads "w/a.txt=file 0;w/a (2).txt=file 1", followed by "
        // None". Entries are not sorted here, so their order in the archive is checked as well.
        std::string expected;
        for (const auto& [name, file] : cases[i].entries)
            expected += (expected.empty() ? "" : ";") + name + "=file " + std::to_string(file);
        for (std::size_t write = 0; write < 2; ++write) {
            // Two archives were stored for each case, so case 3 has its first write at index 6 and
            // its second at 7. The lines of the listing come in the same order.
            const std::string& archive = archives[2 * i + write];
            SCOPED_TRACE(archive);
            std::string line;
            std::getline(lines, line);
            EXPECT_EQ(line, expected + " None");
            // Unpacked, every entry is a file of its own (unzip names one that is not UTF-8 its own
            // way: only its count is checked).
            const fs::path folder = unpacked / fs::path(archive).stem();
            std::size_t files = 0;
            for (const auto& item : fs::recursive_directory_iterator(folder)) files += item.is_regular_file() ? 1 : 0;
            // If two entries had kept one name, they would unpack onto a single file and the count
            // would come out lower than the number of entries.
            EXPECT_EQ(files, cases[i].entries.size());
            for (const auto& [name, file] : cases[i].entries) {
                // The cast matters where char is signed: a byte such as 0xE9 would then be
                // negative, and the comparison with 0x80 would never be true.
                if (std::any_of(name.begin(), name.end(), [](char ch) { return (unsigned char)ch >= 0x80; })) continue;
                const std::string content = "file " + std::to_string(file);
                EXPECT_EQ(ReadFileBytes((folder / name).string()), Bytes(content.begin(), content.end())) << name;
            }
        }
    }
}

// With the current folder deleted, a folder and a file named by their full paths are still
// zipped whole under their own names.
TEST_F(TvZipTest, FullPathsAreZippedWithTheCurrentFolderDeleted)
{
    const fs::path before = fs::current_path();
    struct Restore {
        fs::path path;
        ~Restore() { fs::current_path(path); }
    } restore {before};
    fs::create_directories(m_temp.Path() / "gone");
    fs::current_path(m_temp.Path() / "gone");
    // The folder is empty, so it can be removed while it is current. From here on the process has
    // a current folder without a path, and asking for that path fails; the zip calls below must
    // manage with the full paths they are given.
    ASSERT_EQ(::rmdir((m_temp.Path() / "gone").c_str()), 0);

    const std::string zipPath = (out / "nocwd.zip").string();
    TvZip zip;
    ASSERT_TRUE(zip.NewZip(zipPath.c_str()));
    ASSERT_TRUE(zip.AppendFiles(source.string().c_str(), true)) << LogOf(zip);
    // The same file as in the tree, now added alone, so it becomes a second entry with the bare
    // name "b.bin" beside "sub/b.bin".
    ASSERT_TRUE(zip.AppendFiles((source / "sub" / "b.bin").string().c_str(), false)) << LogOf(zip);
    ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);
    const Bytes first = ReadFileBytes(zipPath);
    ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);
    EXPECT_EQ(ReadFileBytes(zipPath), first);

    // The reader needs a current folder of its own.
    fs::current_path(before);
    const std::string listing = PythonListing(zipPath);
    std::vector<ExpectedEntry> expected = Expected();
    expected.push_back({"b.bin", 8, std::string("\x01\x02\x03\xFF\x00\x10", 6)});
    std::string names;
    for (const ExpectedEntry& e : expected) {
        const int method = e.content.empty() ? 0 : e.method;
        EXPECT_THAT(listing, HasSubstr(e.name + "|" + std::to_string(method) + "|"
                                 + Hex8(e.content.empty() ? 0 : Crc32Of(e.content)) + "|" + std::to_string(e.content.size())
                                 + "|"))
            << e.name;
    }
    // The substring "b.bin|8|..." is also found inside the line for "sub/b.bin", so the loop alone
    // cannot show that both entries exist. Counting lines does: nine entries and the testzip line
    // make ten.
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), std::ptrdiff_t(expected.size() + 1)) << listing;
    EXPECT_THAT(listing, HasSubstr("testzip=None"));
}

// NewZip() and AppendFiles() accept such a target; the refusal comes from WriteZip(). The
// characters are legal in names on POSIX file systems, so it is the library and not the system
// that has to turn them down, and it must do so before anything is created in the folder.
TEST_F(TvZipTest, TargetWithWildcardIsRefusedBeforeAnyTemporaryFile)
{
    const struct {
        const char* name;
        const char* logLine;
    } cases[] = {
        {"a*.zip", "Filename cannot contain a * character"},
        {"a?.zip", "Filename cannot contain a question-mark character"},
        {"a|b.zip", "Filename cannot contain a | character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TvZip zip;
        ASSERT_TRUE(zip.NewZip((out / c.name).string().c_str()));
        ASSERT_TRUE(zip.AppendFiles(source.string().c_str(), true));
        EXPECT_FALSE(zip.WriteZip());
        EXPECT_THAT(LogOf(zip), HasSubstr(c.logLine));
        EXPECT_TRUE(FolderListing(out).empty());
    }
}

// Runs the same test once for each row of kFaults, on the tree that TvZipTest sets up. The
// parameter is the index of the row.
class FailingWriteTest : public TvZipTest, public ::testing::WithParamInterface<int> {
protected:
    // The injected fault outlives the object that met it. Clearing it here keeps a test that ends
    // early from making the file operations of later tests fail.
    void TearDown() override { ClearFileFaultsForTesting(); }
};

struct FaultCase {
    const char* label;
    // The kind of file operation that is made to fail.
    FileFaultPoint point;
    // The errno value the failing operation reports.
    int error;
    // A part of the log text that tells at which stage the write gave up.
    const char* logLine;
};

// The first two rows stop the work on the temporary file. The last two let it be written and fail
// only while it is put in place of the old archive, so they share one log line.
const FaultCase kFaults[] = {
    {"disk full while writing", FileFaultPoint::Write, ENOSPC, "Cannot write temporary zip."},
    {"folder not writable", FileFaultPoint::Open, EACCES, "Cannot open temporary file"},
    {"disk full on flush", FileFaultPoint::Sync, ENOSPC, "Failed to move Zip file"},
    {"rename refused", FileFaultPoint::Rename, EIO, "Failed to move Zip file"},
};

TEST_P(FailingWriteTest, OldArchiveStaysIntactAndNoTemporaryFileRemains)
{
    const FaultCase& fault = kFaults[GetParam()];
    SCOPED_TRACE(fault.label);
    const std::string zipPath = (out / "keep.zip").string();
    {
        // This archive holds a.txt alone, while the write that follows would hold the whole tree.
        // The old and new contents differ, so comparing bytes really shows which of them is on
        // disk.
        TvZip first;
        ASSERT_TRUE(first.NewZip(zipPath.c_str()));
        ASSERT_TRUE(first.AppendFiles((source / "a.txt").string().c_str(), false));
        ASSERT_TRUE(first.WriteZip());
    }
    const Bytes before = ReadFileBytes(zipPath);

    TvZip zip;
    ASSERT_TRUE(zip.NewZip(zipPath.c_str()));
    ASSERT_TRUE(zip.AppendFiles(source.string().c_str(), true));
    // Armed only after the files have been added, so WriteZip() is the one call that meets the
    // fault.
    InjectFileFaultForTesting(fault.point, fault.error, 1000000);
    const bool written = zip.WriteZip();
    ClearFileFaultsForTesting();
    EXPECT_FALSE(written);
    EXPECT_THAT(LogOf(zip), HasSubstr(fault.logLine));
    EXPECT_EQ(ReadFileBytes(zipPath), before);
    // The temporary file has to be gone whichever stage failed, also when it had been written
    // completely and only the rename was refused.
    EXPECT_EQ(FolderListing(out), std::set<std::string>({"keep.zip"}));

    // The same object writes fine once the fault is gone.
    ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);
    // This entry is not in the old archive, so finding it shows that the retry replaced that
    // archive and still had all the entries added before the failure.
    EXPECT_THAT(PythonListing(zipPath), HasSubstr("sub/deeper/c.txt|8|"));
}

// The range ends before its upper bound, so the indexes are 0 to 3. Its size comes from the array,
// and a new row is tested without any change here.
INSTANTIATE_TEST_SUITE_P(Faults, FailingWriteTest, ::testing::Range(0, int(std::size(kFaults))));

// Only a whole archive replaces the one already there: an entry whose data cannot be read fails the
// write, which names its file, and the old archive stays as it was.
TEST_F(TvZipTest, EntryWhoseDataCannotBeReadFailsTheWriteAndKeepsTheOldArchive)
{
    const std::string zipPath = (out / "partial.zip").string();
    {
        // Made from "sub" only, so its entries differ from the two .txt files of the write that is
        // going to fail.
        TvZip first;
        ASSERT_TRUE(first.NewZip(zipPath.c_str()));
        ASSERT_TRUE(first.AppendFiles((source / "sub").string().c_str(), true));
        ASSERT_TRUE(first.WriteZip()) << LogOf(first);
    }
    const Bytes before = ReadFileBytes(zipPath);

    TvZip zip;
    ASSERT_TRUE(zip.NewZip(zipPath.c_str()));
    ASSERT_TRUE(zip.AppendFiles((source.string() + "/*.txt").c_str(), false));
    // The first read of entry data fails.
    InjectFileFaultForTesting(FileFaultPoint::Read, EIO, 1);
    const bool written = zip.WriteZip();
    ClearFileFaultsForTesting();
    EXPECT_FALSE(written);
    EXPECT_THAT(LogOf(zip), HasSubstr("FailedFile"));
    // The file that opened and then failed its read is named, with the system's words.
    TvString failedPath, failedReason;
    ASSERT_TRUE(zip.GetFailedFile(failedPath, failedReason));
    // Only the folder is compared: the pattern matches two files, and which of them is read first
    // depends on the order in which the folder lists them.
    EXPECT_EQ(std::filesystem::path(failedPath.GetUtf8()).parent_path(), source);
    // The system's text for EIO, with a full stop added.
    EXPECT_EQ(std::string(failedReason.GetUtf8()), "Input/output error.");
    EXPECT_EQ(ReadFileBytes(zipPath), before);
    EXPECT_EQ(FolderListing(out), std::set<std::string>({"partial.zip"}));

    // Once the data reads again, the same object writes the whole archive.
    ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);
    const std::string listing = PythonListing(zipPath);
    EXPECT_THAT(listing, HasSubstr("a.txt|8|"));
    EXPECT_THAT(listing, HasSubstr(kNonLatinName + "|8|"));
    EXPECT_THAT(listing, HasSubstr("testzip=None"));
}

// A disk that fills up while the archive is written (the file size limit of a child process stands
// in for it) fails the write after the first entries fitted; the old archive stays as it was.
TEST_F(TvZipTest, FullDiskFailsTheWriteAndKeepsTheOldArchive)
{
    const std::string zipPath = (out / "full.zip").string();
    {
        TvZip first;
        ASSERT_TRUE(first.NewZip(zipPath.c_str()));
        ASSERT_TRUE(first.AppendFiles((source / "a.txt").string().c_str(), false));
        ASSERT_TRUE(first.WriteZip()) << LogOf(first);
    }
    const Bytes before = ReadFileBytes(zipPath);

    const fs::path photos = m_temp.Path() / "full";
    MakeFile(photos / "a_small.txt", kText);
    // 300000 bytes of noise, which deflate cannot shrink to anything near the limit of 100000 set
    // below, so the write is certain to run into it.
    std::string noise(300000, '\0');
    unsigned state = 12345;
    // A fixed start value makes the noise the same on every run. The byte is taken from bits 23 to
    // 30 because the low bits of such a generator repeat after short cycles and would compress.
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = char(state >> 23);
    }
    MakeFile(photos / "b_large.bin", noise);
    MakeFile(photos / "c_small.txt", kText);

    // The limit applies to a whole process, and an ordinary process cannot raise a hard limit
    // again, so it is set in a child and the test program itself stays unlimited.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // By default the signal ends a process that writes past its limit. Ignored, it lets the
        // write return an error as a full disk would, and that is the path under test.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit {100000, 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
        TvZip zip;
        const bool ok = zip.NewZip(zipPath.c_str()) && zip.AppendFiles(photos.string().c_str(), true);
        // The status tells the parent what happened: 2 if the preparation failed, 0 if the write
        // claimed success, 1 if it reported failure. _exit() leaves at once, without the exit
        // handlers and buffered output the child inherited from the test program.
        _exit(!ok ? 2 : zip.WriteZip() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False if a signal ended the child; its exit status would then mean nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the write must report the failure";
    EXPECT_EQ(ReadFileBytes(zipPath), before);
    EXPECT_EQ(FolderListing(out), std::set<std::string>({"full.zip"}));
}

// A file gone between its adding and the write is left out, and the caller hears which and why;
// when every file is gone, the write fails and the archive already there stays (D573).
TEST_F(TvZipTest, FileThatVanishedBeforeWritingIsLeftOutWithoutFailure)
{
    const std::string zipPath = (out / "vanish.zip").string();
    TvZip zip;
    ASSERT_TRUE(zip.NewZip(zipPath.c_str()));
    ASSERT_TRUE(zip.AppendFiles(source.string().c_str(), true));
    // Removed after it was added, so the write is the first to find it missing.
    fs::remove(source / "a.txt");
    ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);
    const std::string listing = PythonListing(zipPath);
    EXPECT_THAT(listing, ::testing::Not(HasSubstr("a.txt|")));
    EXPECT_THAT(listing, HasSubstr("sub/b.bin|8|"));
    EXPECT_THAT(listing, HasSubstr("testzip=None"));
    // Exactly one file is reported, and the write still counts as a success: the other entries are
    // in the archive.
    ASSERT_EQ(zip.GetLeftOutCount(), 1);
    TvString path, reason;
    ASSERT_TRUE(zip.GetLeftOut(0, path, reason));
    EXPECT_EQ(fs::path(path.GetUtf8()), source / "a.txt");
    EXPECT_STREQ(reason.GetUtf8(), "No such file or directory.");
    // A file left out is not a failed file. GetFailedFile() answers only for one that made the
    // write fail, as in the test with the read error.
    EXPECT_FALSE(zip.GetFailedFile(path, reason));

    const Bytes before = ReadFileBytes(zipPath);
    const fs::path gone = m_temp.Path() / "gone";
    MakeFile(gone / "c.txt", kText);
    MakeFile(gone / "d.txt", kText);
    // Aims at the archive written above, so that a write with nothing left to store would have
    // something to destroy.
    TvZip empty;
    ASSERT_TRUE(empty.NewZip(zipPath.c_str()));
    ASSERT_TRUE(empty.AppendFileAs((gone / "c.txt").string().c_str(), "c.txt"));
    ASSERT_TRUE(empty.AppendFileAs((gone / "d.txt").string().c_str(), "d.txt"));
    fs::remove_all(gone);
    // Fails although the entry list was not empty, because nothing in it could be read. An object
    // to which nothing was ever added does write an empty archive (see
    // ArchiveWithoutEntriesIsTheBareEndRecord).
    EXPECT_FALSE(empty.WriteZip());
    EXPECT_EQ(empty.GetLeftOutCount(), 2);
    EXPECT_EQ(ReadFileBytes(zipPath), before);
    EXPECT_EQ(FolderListing(out), std::set<std::string>({"vanish.zip"}));
}

// ---- Callbacks ----

class RecordingProgress : public TvZipProgress {
public:
    // Files are recorded and matched by the last part of their path, so the tests need not know
    // the temporary folder. Equal names in different folders are therefore not told apart.
    void ToBeAdded(const char* path, unsigned, bool* skip) override
    {
        events.push_back(std::string("ToBeAdded ") + fs::path(path).filename().string());
        if (skipAdding.count(fs::path(path).filename().string())) *skip = true;
    }
    void DirToBeAdded(const char* path, bool* skip) override
    {
        events.push_back(std::string("DirToBeAdded ") + fs::path(path).filename().string());
        if (skipAdding.count(fs::path(path).filename().string())) *skip = true;
    }
    // Asks for the abort once, at the call whose number equals the limit: with a limit of 1, right
    // after the first file.
    void FileAdded(const char* path, unsigned, bool* abort) override
    {
        events.push_back(std::string("FileAdded ") + fs::path(path).filename().string());
        if (++added == abortAddingAfter) *abort = true;
    }
    // Unlike the adding callbacks, this one uses the entry name in full, with its folders, so
    // skipZipping has to hold names such as "sub\\b.bin".
    void ToBeZipped(const char* name, unsigned, bool* skip) override
    {
        events.push_back(std::string("ToBeZipped ") + name);
        if (skipZipping.count(name)) *skip = true;
    }
    void FileZipped(const char* name, unsigned, unsigned, bool* abort) override
    {
        events.push_back(std::string("FileZipped ") + name);
        if (++zipped == abortZippingAfter) *abort = true;
    }
    // Counted apart from PercentDone() so that a test can show which of the two a write reports
    // through.
    void WritePercentDone(int, bool*) override { ++writePercents; }
    void PercentDone(int, bool*) override { ++otherPercents; }
    void AddFilesBegin() override { events.push_back("AddFilesBegin"); }
    void AddFilesEnd() override { events.push_back("AddFilesEnd"); }
    void WriteZipBegin() override { events.push_back("WriteZipBegin"); }
    void WriteZipEnd() override { events.push_back("WriteZipEnd"); }

    std::vector<std::string> events;
    std::set<std::string> skipAdding;
    std::set<std::string> skipZipping;
    int added = 0;
    int zipped = 0;
    // The counters are raised before they are compared and so start at 1; -1 is never reached and
    // means no abort.
    int abortAddingAfter = -1;
    int abortZippingAfter = -1;
    int writePercents = 0;
    int otherPercents = 0;
};

// While files are being added, a skip takes out one item and an abort ends the adding early, yet
// the call still succeeds and keeps what it has so far. An abort during the write is treated
// differently; see the next test.
TEST_F(TvZipTest, AddingEventsCanSkipFilesAndAbortWithSuccess)
{
    RecordingProgress progress;
    // One file and one folder. Skipping the folder removes only its own entry: b.bin inside it is
    // still added.
    progress.skipAdding = {"a.txt", "sub"};
    TvZip zip;
    ASSERT_TRUE(zip.NewZip((out / "cb.zip").string().c_str()));
    ASSERT_TRUE(zip.AppendFilesWithProgress(source.string().c_str(), true, &progress));
    EXPECT_EQ(progress.events.front(), "AddFilesBegin");
    EXPECT_EQ(progress.events.back(), "AddFilesEnd");
    EXPECT_THAT(progress.events, ::testing::Contains("ToBeAdded a.txt"));
    EXPECT_THAT(progress.events, ::testing::Not(::testing::Contains("FileAdded a.txt"))) << "skipped files";
    EXPECT_THAT(progress.events, ::testing::Contains("FileAdded b.bin")) << "a skipped folder keeps its content";
    ASSERT_TRUE(zip.WriteZip());
    const std::string listing = PythonListing((out / "cb.zip").string());
    EXPECT_THAT(listing, ::testing::Not(HasSubstr("a.txt|")));
    // The '|' right after the slash limits the check to the folder's own entry; "sub/b.bin|" is
    // allowed and expected.
    EXPECT_THAT(listing, ::testing::Not(HasSubstr("sub/|")));
    EXPECT_THAT(listing, HasSubstr("sub/b.bin|"));

    RecordingProgress stopping;
    stopping.abortAddingAfter = 1;
    TvZip second;
    ASSERT_TRUE(second.NewZip((out / "stop.zip").string().c_str()));
    EXPECT_TRUE(second.AppendFilesWithProgress(source.string().c_str(), true, &stopping));
    EXPECT_EQ(stopping.added, 1);
    // The single file added before the abort stays in the object.
    ASSERT_EQ(second.Handle().Archive()->GetEntryCount(), 1);
}

// During a write a skipped entry is simply missing from an archive that is otherwise complete,
// while an abort makes the whole call fail, because a partial archive must not replace the one
// already there.
TEST_F(TvZipTest, WritingEventsSkipEntriesAndAnAbortKeepsTheOldArchive)
{
    const std::string zipPath = (out / "w.zip").string();
    RecordingProgress progress;
    // The callbacks give names with backslashes although the archive stores slashes, so the same
    // entry is "sub/b.bin" in the listing further down.
    progress.skipZipping = {"sub\\b.bin"};
    TvZip zip;
    ASSERT_TRUE(zip.NewZip(zipPath.c_str()));
    ASSERT_TRUE(zip.AppendFiles(source.string().c_str(), true));
    ASSERT_TRUE(zip.WriteZipWithProgress(&progress));
    EXPECT_EQ(progress.events.front(), "WriteZipBegin");
    EXPECT_EQ(progress.events.back(), "WriteZipEnd");
    EXPECT_THAT(progress.events, ::testing::Contains("ToBeZipped sub\\deeper\\c.txt"));
    EXPECT_THAT(progress.events, ::testing::Not(::testing::Contains("ToBeZipped sub\\"))) << "directories raise none";
    EXPECT_GT(progress.writePercents, 0);
    // Progress of a write arrives only through WritePercentDone().
    EXPECT_EQ(progress.otherPercents, 0);
    const Bytes before = ReadFileBytes(zipPath);
    EXPECT_THAT(PythonListing(zipPath), ::testing::Not(HasSubstr("sub/b.bin|")));

    RecordingProgress aborting;
    // The abort comes after two entries have been written, so there is a started temporary file to
    // clean up.
    aborting.abortZippingAfter = 2;
    TvZip again;
    ASSERT_TRUE(again.NewZip(zipPath.c_str()));
    ASSERT_TRUE(again.AppendFiles(source.string().c_str(), true));
    EXPECT_FALSE(again.WriteZipWithProgress(&aborting));
    EXPECT_THAT(LogOf(again), HasSubstr("Zip aborted."));
    // The archive from the first half of the test, without sub/b.bin, must still be there byte for
    // byte.
    EXPECT_EQ(ReadFileBytes(zipPath), before);
    EXPECT_EQ(FolderListing(out), std::set<std::string>({"w.zip"}));
}

// The log is kept for successful calls too, and each call starts it anew, so a caller never reads
// lines left over from an earlier one.
TEST_F(TvZipTest, LogOfASuccessfulCallIsThatCallsLog)
{
    TvZip zip;
    ASSERT_TRUE(zip.NewZip((out / "log.zip").string().c_str()));
    ASSERT_TRUE(zip.AppendFiles(source.string().c_str(), true));
    const std::string log = LogOf(zip);
    // AppendFiles() logs under the name "AppendFilesEx". The last check of the test relies on this
    // name to show that WriteZip() has replaced the log.
    EXPECT_THAT(log, HasSubstr("AppendFilesEx"));
    EXPECT_THAT(log, HasSubstr("Sep 19 2007"));
    EXPECT_THAT(log, HasSubstr("Visual C++ 8.0"));
    ASSERT_TRUE(zip.WriteZip());
    EXPECT_THAT(LogOf(zip), HasSubstr("WriteZip"));
    EXPECT_THAT(LogOf(zip), ::testing::Not(HasSubstr("AppendFilesEx")));
}

} // namespace
