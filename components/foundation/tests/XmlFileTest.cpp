/*
 * Follows XML documents to and from disk, from the bytes through the charset to the tree and back.
 * Helpers build UTF-16 input, read files raw and render logs, so that results can be compared byte
 * by byte. Some tests call the free functions DecodeXmlBytes and LoadXmlFileToTree, others go
 * through ClsXml, which also handles saving. The failure tests check that a failed save leaves an
 * existing file as it was and a failed load leaves the document in memory untouched.
 */
#include "components/foundation/ClsXml.h"
#include "components/foundation/DataBuffer.h"
#include "components/foundation/Logger.h"
#include "components/foundation/TreeNode.h"
#include "components/foundation/XmlParser.h"
#include "components/foundation/tests/ReadableLog.h"
#include "components/foundation/tests/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// LoadXmlFileToTree hands back a bare node with no ClsXml handle to keep count, so the test owns
// the tree and must release the whole document, not just that node.
struct DocumentDeleter {
    void operator()(TreeNode* node) const
    {
        if (node)
            node->DeleteDocument();
    }
};
using Document = std::unique_ptr<TreeNode, DocumentDeleter>;

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps line breaks and zero bytes exactly as stored. A file that cannot be opened
    // gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Puts the low byte of each unit first: U+20AC becomes AC 20.
std::string Utf16LE(const std::u16string& text, bool mark)
{
    std::string bytes;
    if (mark)
        bytes += "\xFF\xFE";
    for (char16_t unit : text) {
        bytes += char(unit & 0xFF);
        bytes += char(unit >> 8);
    }
    return bytes;
}

// Puts the high byte first, so U+20AC becomes 20 AC, and the mark FE FF is always added.
std::string Utf16BE(const std::u16string& text)
{
    std::string bytes = "\xFE\xFF";
    for (char16_t unit : text) {
        bytes += char(unit >> 8);
        bytes += char(unit & 0xFF);
    }
    return bytes;
}

// The buffer is converted in place, so the result is read from the same object that held the
// input. The check is non-fatal, and a failed decode still returns the buffer's bytes for
// comparison.
std::string Decoded(const std::string& bytes)
{
    DataBuffer buffer;
    buffer.Append(bytes.data(), unsigned(bytes.size()));
    EXPECT_TRUE(DecodeXmlBytes(buffer, nullptr));
    return BytesOf(buffer);
}

std::string LogText(LogBase& log)
{
    torvane::StringBuffer out;
    log.RenderText(out);
    return ReadableLog(out.GetText());
}

TEST(XmlFileTest, DecodeByMarkOrDeclaration)
{
    // The cases follow the order of precedence: a byte-order mark decides first, then a usable
    // declaration, and UTF-8 is what remains. The declaration's own text is not rewritten at this
    // stage, so the expected output still names the old charset.
    struct Case {
        const char* name;
        // These are std::string because UTF-16 text contains zero bytes, at which a plain C string
        // would end.
        std::string bytes;
        std::string utf8;
    } cases[] = {
        { "UTF-16LE mark", Utf16LE(u"<a>\u00e9\u20ac</a>", true), "<a>\xC3\xA9\xE2\x82\xAC</a>" },
        { "UTF-16BE mark", Utf16BE(u"<a>\u00e9</a>"), "<a>\xC3\xA9</a>" },
        { "UTF-8 mark wins over declaration", "\xEF\xBB\xBF<?xml encoding=\"iso-8859-1\"?><a>\xC3\xA9</a>",
            "<?xml encoding=\"iso-8859-1\"?><a>\xC3\xA9</a>" },
        { "declared windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\xE9\x80</a>",
            "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\xC3\xA9\xE2\x82\xAC</a>" },
        { "declared in apostrophes, spaced, capitals", "<?XML Encoding = 'ISO-8859-1' ?><a>\xE9</a>",
            "<?XML Encoding = 'ISO-8859-1' ?><a>\xC3\xA9</a>" },
        { "unknown charset read as UTF-8", "<?xml encoding=\"no-such-set\"?><a>\xC3\xA9</a>",
            "<?xml encoding=\"no-such-set\"?><a>\xC3\xA9</a>" },
        { "no declaration", "<a>\xC3\xA9</a>", "<a>\xC3\xA9</a>" },
        { "declared UTF-16 without a mark read as UTF-8", "<?xml encoding=\"utf-16\"?><a>\xC3\xA9</a>",
            "<?xml encoding=\"utf-16\"?><a>\xC3\xA9</a>" },
        // A declaration readable one byte at a time cannot be in two- or four-byte units (D342).
        { "declared UTF-16BE without a mark read as UTF-8", "<?xml encoding='UTF-16BE'?><a>\xC3\xA9</a>",
            "<?xml encoding='UTF-16BE'?><a>\xC3\xA9</a>" },
        { "declared UTF-32 without a mark read as UTF-8", "<?xml encoding=\"utf-32\"?><a>\xC3\xA9</a>",
            "<?xml encoding=\"utf-32\"?><a>\xC3\xA9</a>" },
    };
    // Comparing in hex makes a failure show the bytes themselves, and the case name says which row
    // it was.
    for (const Case& c : cases)
        EXPECT_EQ(Hex(Decoded(c.bytes)), Hex(c.utf8)) << c.name;

    DataBuffer empty;
    // An empty buffer is an error here, not an empty document.
    EXPECT_FALSE(DecodeXmlBytes(empty, nullptr));
}

TEST(XmlFileTest, LoadUtf16FileDeclaresUtf8Afterwards)
{
    TempFolder folder;
    std::string path = folder.WriteFile("u16.xml",
        Utf16LE(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<stack><name>Gr\u00fc\u00dfe</name></stack>", true));
    TreeNode* top = nullptr;
    Logger log;
    ASSERT_TRUE(LoadXmlFileToTree(path.c_str(), &log, nullptr, &top, true));
    // Ownership is taken before the next fatal check, since ASSERT returns from the test at once
    // and would otherwise leave the tree behind.
    Document owned(top);
    ASSERT_TRUE(top);
    // The literal is split before the final e because a hex escape takes in all hex digits that
    // follow, and e is one.
    EXPECT_STREQ(top->FirstChild()->GetContent(), "Gr\xC3\xBC\xC3\x9F" "e");
    torvane::StringBuffer encoding;
    EXPECT_TRUE(top->GetDeclaredEncoding(encoding));
    // The tree holds UTF-8, so the UTF-16 declaration from the file has been replaced by one that
    // fits the text in memory.
    EXPECT_STREQ(encoding.GetText(), "utf-8");
}

TEST(XmlFileTest, LoadFailures)
{
    TempFolder folder;
    // A non-null start value that is never dereferenced: finding null afterwards proves that the
    // failing call wrote to the out place.
    TreeNode* top = reinterpret_cast<TreeNode*>(1);
    Logger log;
    EXPECT_FALSE(LoadXmlFileToTree(folder.PathOf("missing.xml").c_str(), &log, nullptr, &top, true));
    EXPECT_EQ(top, nullptr);
    EXPECT_NE(LogText(log).find("missing.xml"), std::string::npos);

    std::string empty = folder.WriteFile("empty.xml", "");
    // An empty file fails, while the file below, with text but no element, returns true with a
    // null top. Callers of LoadXmlFileToTree therefore have to check the result and the pointer.
    EXPECT_FALSE(LoadXmlFileToTree(empty.c_str(), &log, nullptr, &top, true));

    std::string noElement = folder.WriteFile("text.xml", "just text");
    EXPECT_TRUE(LoadXmlFileToTree(noElement.c_str(), &log, nullptr, &top, true));
    EXPECT_EQ(top, nullptr);
}

TEST(XmlFileTest, SaveAddsDeclarationAndWritesExactBytes)
{
    TempFolder folder;
    ClsXml xml;
    xml.SetTag("stack");
    ClsXml* action = xml.NewChild("action", nullptr);
    action->AddAttribute("type", "builtin__resizeimage");
    delete action->NewChild("name", "Resize");
    delete action;
    std::string path = folder.PathOf("out.stack");
    ASSERT_TRUE(xml.SaveXml(path.c_str()));
    // Fixes the layout to the byte: line breaks are CR LF, each level is indented by four blanks,
    // and a blank line follows the declaration. No byte-order mark is written for UTF-8.
    EXPECT_EQ(ReadFile(path),
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
        "\r\n"
        "<stack>\r\n"
        "    <action type=\"builtin__resizeimage\">\r\n"
        "        <name>Resize</name>\r\n"
        "    </action>\r\n"
        "</stack>\r\n");
    torvane::StringBuffer encoding;
    // Saving also changes the document in memory, which had no declaration before and now carries
    // one.
    EXPECT_TRUE(xml.GetElement()->GetDeclaredEncoding(encoding));
    EXPECT_STREQ(encoding.GetText(), "utf-8");
    // Nothing is left behind but the file itself.
    int entries = 0;
    for (auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        (void)entry;
        ++entries;
    }
    // A count of one shows that saving left no temporary file beside the result.
    EXPECT_EQ(entries, 1);
}

TEST(XmlFileTest, SaveConvertsToDeclaredCharsetAndLoadsBack)
{
    TempFolder folder;
    ClsXml xml;
    xml.SetTag("r");
    // The blanks and the slash are stripped before the name is used, as the declaration found in
    // the saved bytes shows.
    xml.SetEncoding(" windows-1252/ ");
    xml.SetContent("caf\xC3\xA9 \xE2\x82\xAC");
    std::string path = folder.PathOf("w.xml");
    ASSERT_TRUE(xml.SaveXml(path.c_str()));
    std::string bytes = ReadFile(path);
    EXPECT_NE(bytes.find("encoding=\"windows-1252\""), std::string::npos);
    // In windows-1252 each of the two special characters takes one byte, E9 and 80, where the
    // UTF-8 content has two and three bytes.
    EXPECT_NE(bytes.find("<r>caf\xE9 \x80</r>"), std::string::npos);

    ClsXml back;
    ASSERT_TRUE(back.LoadXmlFile(path.c_str(), true));
    EXPECT_STREQ(back.GetContentText(), "caf\xC3\xA9 \xE2\x82\xAC");
}

// A UTF-16 file carries its byte-order mark, as XML wants of it: without one the loader takes the
// bytes as UTF-8 and the saved document no longer opens. A file read in UTF-16BE keeps that
// declaration and is saved in it again.
TEST(XmlFileTest, Utf16DocumentsAreSavedWithTheirMarkAndLoadBack)
{
    TempFolder folder;
    const struct {
        const char* encoding;
        std::string mark;
        bool python; // a name Python's XML reader knows
    } cases[] = {
        { "utf-16", "\xFF\xFE", true },
        { "UTF-16LE", "\xFF\xFE", true },
        { "unicode", "\xFF\xFE", false },
        { "utf-16be", "\xFE\xFF", true },
        { "unicodeFFFE", "\xFE\xFF", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        ClsXml xml;
        xml.SetTag("r");
        xml.SetEncoding(c.encoding);
        // The text mixes characters that need two, three and one bytes in UTF-8 and takes one
        // 16-bit unit for each of them in UTF-16, so swapped or dropped bytes would show.
        xml.SetContent("\xD0\x96 \xE3\x81\x82 a");
        std::string path = folder.PathOf(std::string(c.encoding) + ".xml");
        ASSERT_TRUE(xml.SaveXml(path.c_str()));
        // The first four bytes are the mark and one '<' in the same byte order: FF FE 3C 00 or FE
        // FF 00 3C. The explicit length 2 keeps the zero byte, which would otherwise end the
        // literal.
        EXPECT_EQ(ReadFile(path).substr(0, 4), c.mark + (c.mark[0] == '\xFF' ? std::string("<\0", 2) : std::string("\0<", 2)));

        ClsXml back;
        ASSERT_TRUE(back.LoadXmlFile(path.c_str(), true));
        EXPECT_STREQ(back.GetContentText(), "\xD0\x96 \xE3\x81\x82 a");
        if (!c.python)
            continue;
        // Python's XML reader takes the file as it stands.
        std::string command = "python3 -c 'import sys, xml.dom.minidom; sys.stdout.buffer.write("
                              "xml.dom.minidom.parse(sys.argv[1]).documentElement.firstChild.data.encode())' "
            + path;
        std::string out;
        // If the pipe cannot be opened or the interpreter writes nothing, out stays empty and the
        // comparison below fails, so the check is not passed over silently.
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char chunk[256];
            for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
                out.append(chunk, n);
            pclose(pipe);
        }
        EXPECT_EQ(out, "\xD0\x96 \xE3\x81\x82 a");
    }

    std::string path = folder.WriteFile("be.xml",
        Utf16BE(u"<?xml version=\"1.0\" encoding=\"UTF-16BE\"?>\r\n<stack><name>Gr\u00fc\u00dfe</name></stack>"));
    ClsXml loaded;
    ASSERT_TRUE(loaded.LoadXmlFile(path.c_str(), true));
    // The document is saved over the file it came from, so the next load reads what this save
    // wrote.
    ASSERT_TRUE(loaded.SaveXml(path.c_str()));
    EXPECT_EQ(ReadFile(path).substr(0, 2), "\xFE\xFF");
    ClsXml again;
    ASSERT_TRUE(again.LoadXmlFile(path.c_str(), true));
    torvane::StringBuffer name;
    ASSERT_TRUE(again.GetChildContent("name", name));
    EXPECT_STREQ(name.GetText(), "Gr\xC3\xBC\xC3\x9F" "e");
}

TEST(XmlFileTest, UnknownDeclaredEncodingFailsAndKeepsTheOldFile)
{
    TempFolder folder;
    std::string path = folder.WriteFile("keep.xml", "old contents");
    ClsXml xml;
    xml.SetEncoding("no-such-charset");
    // The save has to fail before the existing file is touched, and the log must give both the
    // reason and the name that was not recognised.
    EXPECT_FALSE(xml.SaveXml(path.c_str()));
    EXPECT_EQ(ReadFile(path), "old contents");
    torvane::StringBuffer text;
    xml.RenderLogText(text);
    EXPECT_NE(std::string(text.GetText()).find("not a known charset"), std::string::npos);
    EXPECT_NE(std::string(text.GetText()).find("no-such-charset"), std::string::npos);
}

TEST(XmlFileTest, SaveReplacesAtomicallyAndFailsCleanly)
{
    TempFolder folder;
    std::string path = folder.WriteFile("doc.xml", "previous");
    ClsXml xml;
    xml.SetTag("fresh");
    ASSERT_TRUE(xml.SaveXml(path.c_str()));
    EXPECT_NE(ReadFile(path).find("<fresh />"), std::string::npos);

    // A folder that does not exist: false, a log entry, nothing created.
    std::string missing = folder.PathOf("no/such/dir/doc.xml");
    // Saving does not create missing folders on the way to the file.
    EXPECT_FALSE(xml.SaveXml(missing.c_str()));
    EXPECT_FALSE(std::filesystem::exists(missing));
    torvane::StringBuffer text;
    xml.RenderLogText(text);
    EXPECT_NE(std::string(text.GetText()).find("Failed to create file"), std::string::npos);

    // A read-only folder: the old file stays as it was.
    if (geteuid() != 0) {
        // The superuser may write regardless of permission bits, so this part runs only for an
        // ordinary user.
        std::string locked = folder.PathOf("locked");
        std::filesystem::create_directory(locked);
        std::string lockedFile = locked + "/doc.xml";
        std::ofstream(lockedFile) << "kept";
        // Mode 0555 forbids adding or renaming entries but does not stop writing to a file already
        // there. The save must still fail, which shows that it needs a new entry in the folder and
        // does not overwrite in place.
        chmod(locked.c_str(), 0555);
        EXPECT_FALSE(xml.SaveXml(lockedFile.c_str()));
        EXPECT_EQ(ReadFile(lockedFile), "kept");
        // Write permission is given back so that the folder's contents can be deleted again.
        chmod(locked.c_str(), 0755);
    }
}

// Blanks at the ends of a name are part of it: a document is saved to and loaded from the file the
// path names, never from its trimmed namesake, which stays as it was.
TEST(XmlFileTest, PathsWithBlanksAtTheirEndsNameTheirOwnFiles)
{
    TempFolder folder;
    const std::string namesake = folder.WriteFile("doc.xml", "<other />");
    // The three names cover a trailing blank, a leading one, and a tab in front with blanks
    // behind. If either call trimmed the path, it would reach the namesake and one of the checks
    // would fail.
    for (const char* name : { "doc.xml ", " doc.xml", "\tdoc.xml  " }) {
        SCOPED_TRACE(std::string("\"") + name + "\"");
        const std::string path = folder.PathOf(name);
        ClsXml xml;
        xml.SetTag("mine");
        ASSERT_TRUE(xml.SaveXml(path.c_str()));
        EXPECT_NE(ReadFile(path).find("<mine />"), std::string::npos);
        EXPECT_EQ(ReadFile(namesake), "<other />");
        ClsXml loaded;
        ASSERT_TRUE(loaded.LoadXmlFile(path.c_str(), true));
        EXPECT_STREQ(loaded.GetTagText(), "mine");
    }
}

TEST(XmlFileTest, ClsXmlLoadKeepsDocumentOnFailure)
{
    TempFolder folder;
    ClsXml xml;
    xml.SetTag("original");
    EXPECT_FALSE(xml.LoadXmlFile(folder.PathOf("none.xml").c_str(), true));
    EXPECT_STREQ(xml.GetTagText(), "original");
    std::string noElement = folder.WriteFile("none.xml", "<!-- nothing -->");
    // This file can be read but holds no element. ClsXml reports that as a failure, so the handle
    // never ends up without an element.
    EXPECT_FALSE(xml.LoadXmlFile(noElement.c_str(), true));
    EXPECT_STREQ(xml.GetTagText(), "original");
}

TEST(XmlFileTest, TrimFlagReachesTheParser)
{
    TempFolder folder;
    std::string path = folder.WriteFile("t.xml", "<r><v>  padded  </v></r>");
    ClsXml trimmed;
    ASSERT_TRUE(trimmed.LoadXmlFile(path.c_str(), true));
    torvane::StringBuffer value;
    EXPECT_TRUE(trimmed.GetChildContent("v", value));
    EXPECT_STREQ(value.GetText(), "padded");
    ClsXml kept;
    // Reads the same file without trimming, so the difference between the two results comes from
    // the flag alone.
    ASSERT_TRUE(kept.LoadXmlFile(path.c_str(), false));
    EXPECT_TRUE(kept.GetChildContent("v", value));
    EXPECT_STREQ(value.GetText(), "  padded  ");
}

} // namespace
