// File names that need care, delivered by the real program (`vornalt -s ... -d pics`, run from
// the scratch folder so that "pics" is relative): names that are not UTF-8, names with blanks at
// their ends or a line break, names holding wildcard characters, and names met twice. What
// arrives is read by independent readers: Python's zipfile, the FTP server's disk and Python's
// e-mail parser.

#include "PostProcessTestSupport.h"
#include "platform/testmain/ProgramCopies.h"

#include <algorithm>
#include <map>
#include <sstream>

using namespace pptest;

namespace {

// The bytes as two hexadecimal digits each, so names of any bytes cross a line-based pipe.
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

std::string Unhex(const std::string& text)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes += char(std::stoi(text.substr(i, 2), nullptr, 16));
    return bytes;
}

// Name -> content, as a reader printed them: one "name-hex content-hex" pair a line.
std::map<std::string, std::string> ReadPairs(const std::string& output)
{
    std::map<std::string, std::string> pairs;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos || line.find_first_not_of("0123456789abcdef ") != std::string::npos)
            continue;
        pairs[Unhex(line.substr(0, blank))] = Unhex(line.substr(blank + 1));
    }
    return pairs;
}

class DeliveryNames : public ScratchTest {
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        m_program = Root() / "program" / "vornalt";
        fs::create_directories(m_program.parent_path());
        testmain::PlaceProgram(VORNALT_EXECUTABLE, m_program);
    }

    // A picture of its own colour under `name` (bytes) below "pics"; returns its content.
    std::string Picture(const std::string& name)
    {
        fs::path path = Root() / "pics" / name;
        fs::create_directories(path.parent_path());
        WriteImage(path, 4, 4, 0x101010u * unsigned(++m_pictures));
        m_files[path.filename().string()].push_back(ReadFile(path));
        return ReadFile(path);
    }

    // The stack of one action whose settings are the given XML text.
    fs::path Stack(const std::string& type, const std::string& settings)
    {
        fs::path stack = Root() / (type + ".stack");
        WriteFile(stack, "<stack><action type=\"" + type + "\">" + settings + "</action></stack>\n");
        return stack;
    }

    CommandResult Vornalt(const fs::path& stack, const std::string& inputs)
    {
        fs::remove(m_program.parent_path() / "vornalt.log");
        return RunCommand("cd " + Quote(Root().string()) + " && " + Quote(m_program.string()) + " -s "
            + Quote(stack.string()) + " " + inputs);
    }

    std::string Log() { return ReadFile(m_program.parent_path() / "vornalt.log"); }

    // Every entry of the archive under its name's bytes, as Python's zipfile reads them.
    std::map<std::string, std::string> ZipEntries(const fs::path& zip)
    {
        const std::string script = "import sys, zipfile\n"
                                   "z = zipfile.ZipFile(sys.argv[1])\n"
                                   "for i in z.infolist():\n"
                                   "    raw = i.filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437')\n"
                                   "    print(raw.hex(), z.read(i).hex())\n";
        CommandResult listed = RunCommand("/usr/bin/python3 -c " + Quote(script) + " " + Quote(zip.string()));
        EXPECT_EQ(listed.exitCode, 0) << listed.output;
        EXPECT_EQ(std::count(listed.output.begin(), listed.output.end(), '\n'), std::ptrdiff_t(ReadPairs(listed.output).size()))
            << "an entry name is there twice";
        return ReadPairs(listed.output);
    }

    // Every attachment of message n under its file name (UTF-8), as Python's e-mail parser reads it.
    std::map<std::string, std::string> Attachments(int n)
    {
        const std::string script = "import email, email.policy, sys\n"
                                   "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
                                   "for part in m.iter_attachments():\n"
                                   "    print(part.get_filename().encode('utf-8', 'surrogateescape').hex(),\n"
                                   "          part.get_payload(decode=True).hex())\n";
        const fs::path message = GetDeliveryPeers().MailFolder() / ("msg-" + std::to_string(n) + ".eml");
        CommandResult listed = RunCommand("/usr/bin/python3 -c " + Quote(script) + " " + Quote(message.string()));
        EXPECT_EQ(listed.exitCode, 0) << listed.output;
        return ReadPairs(listed.output);
    }

    // Every file of a remote folder under its name's bytes.
    static std::map<std::string, std::string> FolderFiles(const fs::path& folder)
    {
        std::map<std::string, std::string> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            files[entry.path().filename().string()] = ReadFile(entry.path());
        return files;
    }

    fs::path m_program;
    int m_pictures = 0;
    std::map<std::string, std::vector<std::string>> m_files; // file name -> contents of each file of that name
};

// Names from another system's code page are run under their own bytes (the log shows them as
// \xNN) and delivered under them too, as is a name with a line break; the same name in a
// sub-folder is a second, renamed entry beside the first, flat like every other.
TEST_F(DeliveryNames, AnArchiveHoldsEveryPictureUnderItsOwnBytesFlatAndOnce)
{
    std::map<std::string, std::string> expected;
    for (const char* name : { "caf\xe9.png", "b\xff\xfe.png", "ok\xc3.png", "x?.png", "xa.png", "xb.png", "two\nlines.png" })
        expected[name] = Picture(name);
    const std::string first = Picture("plain.png");
    const std::string second = Picture("sub/plain.png");
    const fs::path zip = Root() / "names.zip";
    const fs::path stack = Stack("builtin_zipall", "<zippath>" + zip.string() + "</zippath>");

    CommandResult run = Vornalt(stack, "-d pics");
    EXPECT_EQ(run.exitCode, 0) << run.output << Log();
    std::map<std::string, std::string> entries = ZipEntries(zip);
    ASSERT_EQ(entries.size(), expected.size() + 2) << Log();
    for (const auto& [name, content] : expected)
        EXPECT_TRUE(entries.count(name) && entries[name] == content) << Hex(name);
    // Which of the two comes first is the folder walk's order; both are there, flat.
    ASSERT_TRUE(entries.count("plain.png") && entries.count("plain (2).png"));
    EXPECT_TRUE((entries["plain.png"] == first && entries["plain (2).png"] == second)
        || (entries["plain.png"] == second && entries["plain (2).png"] == first));

    // A name holding '?' is that one file, not a pattern that takes its neighbours along.
    fs::remove(zip);
    run = Vornalt(stack, "-f 'pics/x?.png'");
    EXPECT_EQ(run.exitCode, 0) << run.output << Log();
    EXPECT_EQ(ZipEntries(zip), (std::map<std::string, std::string> { { "x?.png", expected["x?.png"] } }));
}

}

// Every name the server takes as it is reaches it as those bytes, blanks at its ends included; the
// same name met twice goes up a second time under a free name. A name that is not UTF-8 cannot
// reach a server that takes UTF-8 names only as it is, nor a line break the FTP command line: those
// pictures fail the run, each with its line and reason, before anything is sent for them, and the
// others still go up.
TEST_F(DeliveryNames, AnUploadKeepsEveryNameWholeAndFailsOnlyTheOneThatCannotBeSent)
{
    const DeliveryPeers& peers = GetDeliveryPeers();
    ASSERT_TRUE(peers.Started());
    std::map<std::string, std::string> expected;
    for (const char* name : { "photo.png", "photo.png ", " photo.png", "x?.png", "xa.png" })
        expected[name] = Picture(name);
    expected["photo (2).png"] = Picture("sub/photo.png");
    for (const char* name : { "caf\xe9.png", "b\xff\xfe.png", "two\nlines.png" })
        Picture(name);
    const std::string remote = peers.NewFtpFolder("names");
    const fs::path stack = Stack("builtin_ftp",
        "<ftphost>127.0.0.1</ftphost><ftpport>" + std::to_string(peers.ftpPort)
            + "</ftpport><username>uploader</username><kPropPassword>secret</kPropPassword><passiveftp>1</passiveftp>"
              "<destinationdir>"
            + remote + "</destinationdir>");

    CommandResult run = Vornalt(stack, "-d pics");
    EXPECT_EQ(run.exitCode, 1) << run.output << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("ERROR: FTP: Failed to FTP pics/two\\nlines.png to 127.0.0.1 because: "), std::string::npos) << log;
    for (const char* name : { "caf\\xE9.png", "b\\xFF\\xFE.png" }) {
        const std::size_t line = log.find(std::string("ERROR: FTP: Failed to FTP pics/") + name + " to 127.0.0.1 because: ");
        ASSERT_NE(line, std::string::npos) << name << "\n" << log;
        EXPECT_NE(log.substr(line, log.find('\n', line) - line)
                      .find("The name is not UTF-8, and the server takes names in UTF-8 only."),
            std::string::npos)
            << log;
    }
    // The server holds the others whole, and nothing else: no name made of the refused ones.
    EXPECT_EQ(FolderFiles(peers.FtpHome() / remote.substr(1)), expected) << Log();
}

// A picture whose name is not UTF-8 is attached under that name read in a charset its bytes are
// (a header is text), each byte one character: none is replaced by U+FFFD. One whose name holds a
// line break cannot be named in a header: the message goes without it, and the run fails with a
// line that says so.
TEST_F(DeliveryNames, AMessageCarriesEveryPictureItCanNameAndTheRunFailsForAnyOther)
{
    const DeliveryPeers& peers = GetDeliveryPeers();
    ASSERT_TRUE(peers.Started());
    std::map<std::string, std::string> expected;
    expected["caf\xc3\xa9.png"] = Picture("caf\xe9.png");
    expected["b\xc3\xbf\xc3\xbe.png"] = Picture("b\xff\xfe.png");
    expected["plain.png"] = Picture("plain.png");
    for (const char* name : { "two\nlines.png", "X-Injected: yes\r\nx.png" })
        Picture(name);
    const fs::path stack = Stack("builtin_email",
        "<smtp_host>127.0.0.1</smtp_host><smtp_port>" + std::to_string(peers.smtpPort)
            + "</smtp_port><from_address>vornalt@example.test</from_address><recipients>ann@example.test</recipients>");

    const int before = peers.MessageCount();
    CommandResult run = Vornalt(stack, "-d pics");
    EXPECT_EQ(run.exitCode, 1) << run.output << Log();
    const std::string log = Log();
    for (const char* name : { "two\\nlines.png", "X-Injected: yes\\r\\nx.png" })
        EXPECT_NE(log.find(std::string("ERROR: E-Mail: Unable to attach pics/") + name
                      + "; the message is sent without it: The file name holds a line break or another control character"),
            std::string::npos)
            << log;
    EXPECT_NE(run.output.find("5 files processed, 2 files left out of E-Mail; see "), std::string::npos) << run.output;
    ASSERT_EQ(peers.MessageCount(), before + 1);
    EXPECT_EQ(Attachments(before + 1), expected);
    // No name put a header of its own into the message.
    EXPECT_EQ(peers.Message(before + 1).find("X-Injected"), std::string::npos);
}

// When no picture can be attached, the message still goes, with its text alone, and the run tells
// why each picture could not go and fails.
TEST_F(DeliveryNames, AMessageNoPictureCanJoinIsSentWithoutThemAndTheRunSaysWhy)
{
    const DeliveryPeers& peers = GetDeliveryPeers();
    ASSERT_TRUE(peers.Started());
    Picture("two\nlines.png");
    const fs::path stack = Stack("builtin_email",
        "<smtp_host>127.0.0.1</smtp_host><smtp_port>" + std::to_string(peers.smtpPort)
            + "</smtp_port><from_address>vornalt@example.test</from_address><recipients>ann@example.test</recipients>");
    const int before = peers.MessageCount();
    CommandResult run = Vornalt(stack, "-d pics");
    EXPECT_EQ(run.exitCode, 1) << run.output << Log();
    ASSERT_EQ(peers.MessageCount(), before + 1);
    EXPECT_TRUE(Attachments(before + 1).empty());
    const std::string log = Log();
    EXPECT_NE(log.find("ERROR: E-Mail: Unable to attach pics/two\\nlines.png; the message is sent without it: The file "
                       "name holds a line break or another control character"),
        std::string::npos) << log;
    EXPECT_NE(log.find("MESSAGE: Finished Post Processing"), std::string::npos) << log;
    EXPECT_NE(run.output.find("1 file processed, 1 file left out of E-Mail; see "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("nothing to deliver"), std::string::npos) << run.output;
}

// A gallery folder holding pictures whose names are not UTF-8: an archive of it carries each
// picture under its own bytes. A server that takes UTF-8 names only cannot get those names as they
// are: the upload of the folder ends at the first of them, with the reason, before anything is sent
// for it, and what went up before is whole, as in the archive.
TEST_F(DeliveryNames, AGalleryFolderIsArchivedWithEveryNameAndItsUploadEndsAtTheFirstItCannotSend)
{
    const DeliveryPeers& peers = GetDeliveryPeers();
    ASSERT_TRUE(peers.Started());
    std::map<std::string, std::string> expected;
    for (const char* name : { "caf\xe9.png", "b\xff\xfe.png", "plain.png" })
        expected[name] = Picture(name);
    const fs::path built = fs::path(VORNALT_EXECUTABLE).parent_path();
    fs::copy(built / "gallery_themes", m_program.parent_path() / "gallery_themes", fs::copy_options::recursive);
    const fs::path gallery = Root() / "gallery";
    fs::create_directories(gallery);
    const std::string galleryAction
        = "<action type=\"builtin_imagegallery\"><destinationdir>" + gallery.string() + "</destinationdir></action>";
    const fs::path zip = Root() / "gallery.zip";
    const std::string remote = peers.NewFtpFolder("gallery");
    const std::string archive = "<action type=\"builtin_zipall\"><zippath>" + zip.string() + "</zippath></action>";
    const std::string upload = "<action type=\"builtin_ftp\"><ftphost>127.0.0.1</ftphost><ftpport>"
        + std::to_string(peers.ftpPort)
        + "</ftpport><username>uploader</username><kPropPassword>secret</kPropPassword><passiveftp>1</passiveftp>"
          "<destinationdir>"
        + remote + "</destinationdir></action>";
    const fs::path stack = Root() / "gallery.stack";
    WriteFile(stack, "<stack>" + galleryAction + archive + "</stack>\n");
    CommandResult run = Vornalt(stack, "-d pics");
    EXPECT_EQ(run.exitCode, 0) << run.output << Log();
    std::map<std::string, std::string> images;
    for (const auto& [name, content] : ZipEntries(zip))
        if (name.rfind("images/", 0) == 0 && name.size() > 7)
            images[name.substr(7)] = content;
    EXPECT_EQ(images, expected) << Log();

    WriteFile(stack, "<stack>" + galleryAction + upload + "</stack>\n");
    run = Vornalt(stack, "-d pics");
    EXPECT_EQ(run.exitCode, 1) << run.output << Log();
    const std::string log = Log();
    const std::size_t line = log.find("ERROR: FTP: Failed to FTP ");
    ASSERT_NE(line, std::string::npos) << log;
    EXPECT_NE(log.find("/images The name is not UTF-8, and the server takes names in UTF-8 only.", line), std::string::npos)
        << log;
    auto tree = [](const fs::path& top) {
        std::map<std::string, std::string> files;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top))
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), top).string()] = ReadFile(entry.path());
        return files;
    };
    // The gallery the upload run made is also in its own folder.
    const std::map<std::string, std::string> made = tree(gallery);
    const std::map<std::string, std::string> arrived = tree(peers.FtpHome() / remote.substr(1));
    EXPECT_FALSE(arrived.empty()) << log;
    for (const auto& [name, content] : arrived) {
        EXPECT_TRUE(made.count(name) && made.at(name) == content) << Hex(name) << " is not the gallery's whole file";
        EXPECT_NE(name.rfind("images/", 0), 0u) << Hex(name) << " went up after the refused name";
    }
}
