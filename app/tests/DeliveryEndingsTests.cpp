// How a delivery of the real program ends, told in the log and in the closing line: servers that
// are not there, servers that refuse an upload, and a stop in the middle of one. Real peers on the
// loopback address (pyftpdlib and vsftpd from Debian, with house rules where a server must
// misbehave).

#include "AppTestSupport.h"
#include "FtpPeer.h"
#include "engine/ResultCodes.h"
#include "platform/testmain/ChildRuns.h"
#include "platform/testmain/FailingListingShim.h"
#include "platform/testmain/FailingReadsShim.h"
#include "platform/testmain/Regex.h"

#include "components/net/tests/NetTestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

using namespace apptest;

namespace {

// Whether a connection to 127.0.0.1:port is refused: nothing listens there.
bool NothingListensOn(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool refused = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED;
    ::close(s);
    return refused;
}


class DeliveryEndings : public ProgramRunTest {
protected:
    void SetUp() override
    {
        ProgramRunTest::SetUp();
        m_photos = Root() / "photos";
        fs::create_directories(m_photos);
    }

    fs::path Stack(const std::string& actions)
    {
        fs::path stack = Root() / "my.stack";
        WriteFile(stack, "<stack>" + actions + "</stack>");
        return stack;
    }

    // Files under the photos folder of `size` bytes each (only collected, never read: noise
    // stands in for pictures); their paths.
    std::vector<std::string> Pictures(const std::vector<std::string>& names, std::size_t size = 3000)
    {
        std::vector<std::string> paths;
        unsigned state = 7;
        for (const std::string& name : names) {
            std::string bytes(size, '\0');
            for (char& c : bytes) {
                state = state * 1103515245u + 12345u;
                c = char(state >> 23);
            }
            WriteFile(m_photos / name, bytes);
            paths.push_back((m_photos / name).string());
        }
        return paths;
    }

    static bool Has(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    static std::string Joined(const std::vector<std::string>& lines)
    {
        std::string out;
        for (const std::string& line : lines)
            out += line + "\n";
        return out;
    }
    // The lines that begin with `prefix`, in order.
    static std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& line : lines)
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    }

    // The gallery's themes beside the program, tea.jpg among the photos, and the folders gallery/
    // and out/ under Root(); the steps that save the pictures into out/ and then make the gallery
    // in gallery/.
    std::string GallerySteps()
    {
        fs::copy(fs::path(VORNALT_EXECUTABLE).parent_path() / "gallery_themes", m_program.parent_path() / "gallery_themes",
            fs::copy_options::recursive);
        WriteImage(m_photos / "tea.jpg", 64, 48, IMAGE_FORMAT_JPEG);
        fs::create_directories(Root() / "gallery");
        fs::create_directories(Root() / "out");
        return "<action type=\"builtin__savefile\"><destfolder>" + (Root() / "out").string()
            + "</destfolder><filenametemplate>%o</filenametemplate><destfiletype>2</destfiletype></action>"
              "<action type=\"builtin_imagegallery\"><destinationdir>"
            + (Root() / "gallery").string() + "</destinationdir></action>";
    }

    fs::path m_photos;
};

// What a gallery folder holds: its files in its top folder (sorted as a tree upload walks them),
// its folders below ("art/"), and the count of all its files.
struct GalleryTree {
    std::vector<std::string> top;
    std::vector<std::string> folders;
    int all = 0;
};
GalleryTree GalleryFiles(const fs::path& gallery)
{
    GalleryTree tree;
    for (const auto& entry : fs::recursive_directory_iterator(gallery)) {
        const std::string relative = fs::relative(entry.path(), gallery).string();
        if (entry.is_directory())
            tree.folders.push_back(relative + "/");
        else if (entry.is_regular_file()) {
            ++tree.all;
            if (relative.find('/') == std::string::npos)
                tree.top.push_back(relative);
        }
    }
    std::sort(tree.top.begin(), tree.top.end());
    std::sort(tree.folders.begin(), tree.folders.end());
    return tree;
}

// The text as a regular expression that matches it alone.
std::string Escaped(const std::string& text)
{
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// A closing reason whose server's reply is a bare number ("... occurred: 529 (uploading"): a value
// of the component's log taken for a reply.
const std::regex kBareCode(R"(: [45][0-9][0-9] \()");

// With no mail server on the port, the run says the connection was refused; the port's number
// is never read as the server's reply (587 and 465 look like refusals).
TEST_F(DeliveryEndings, AMailServerThatIsNotThereIsARefusedConnection)
{
    const std::vector<std::string> pictures = Pictures({ "a.jpg" });
    std::vector<int> ports;
    for (int port : { 587, 465, 25 })
        if (NothingListensOn(port))
            ports.push_back(port);
    // A port of three digits beginning with 4 or 5 that is free here, when both of those are taken.
    for (int port = 599; port >= 400 && (ports.empty() || ports.front() > 599 || ports.front() < 400); --port)
        if (NothingListensOn(port))
            ports.insert(ports.begin(), port);
    ASSERT_FALSE(ports.empty());
    for (int port : ports) {
        SCOPED_TRACE(port);
        fs::remove(m_log);
        const fs::path stack = Stack("<action type=\"builtin_email\"><smtp_host>127.0.0.1</smtp_host><smtp_port>"
            + std::to_string(port)
            + "</smtp_port><from_address>vornalt@example.test</from_address>"
              "<recipients>ann@example.test</recipients><email_subject>Trip</email_subject></action>");
        ProgramResult run = Vornalt({ "-s", stack.string(), "-f", pictures[0] });
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        EXPECT_EQ(run.standardError,
            "vornalt: post-processing failed: E-Mail (Unable to send mail: connection refused (sending through 127.0.0.1:"
                + std::to_string(port) + ")); see " + m_log.string() + "\n");
        EXPECT_EQ(Starting(Log(), "ERROR: E-Mail: Unable to send email: ").size(), 1u) << Joined(Log());
    }
}

// The closing line names what ended the call. A refusal the program went past (EHLO refused, HELO
// taken; one recipient of two refused) is not the cause of a later failure, nor is a reply quoted in
// the session's transcript; a refusal that ended the call is still the server's words.
TEST_F(DeliveryEndings, AMailFailureIsNamedByWhatEndedTheCallNotByARefusalGonePast)
{
    const std::vector<std::string> pictures = Pictures({ "a.jpg" }, 60000);
    struct Case {
        const char* name;
        const char* scenario; // of the mail component's scripted peer
        const char* recipients;
        std::string said; // after "Unable to send mail: "
    };
    const Case cases[] = {
        { "EHLO refused, reset in DATA", "noehlo-resetdata", "ann@example.test", "connection reset by the other end" },
        { "EHLO refused, one of two recipients refused, reset in DATA", "noehlo-resetdata", "ann@example.test; refuse@example.test",
            "connection reset by the other end (not sent to refuse@example.test)" },
        { "EHLO refused, closed in DATA", "noehlo-closedata", "ann@example.test", "" },
        { "EHLO refused, the only recipient refused", "noehlo", "refuse@example.test", "550 no such user (not sent to refuse@example.test)" },
        { "EHLO refused, the message refused", "noehlo-refusebody", "ann@example.test", "554 message rejected" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        const fs::path folder = Root() / "smtp";
        fs::remove_all(folder);
        fs::create_directories(folder);
        PeerProcess server;
        ASSERT_TRUE(server.Start({ "/usr/bin/python3", std::string(VORNALT_SOURCE_DIR) + "/components/mail/tests/smtp_peer.py",
            c.scenario, folder.string() }));
        const std::string port = std::to_string(server.Port());
        const fs::path stack = Stack("<action type=\"builtin_email\"><smtp_host>127.0.0.1</smtp_host><smtp_port>" + port
            + "</smtp_port><from_address>vornalt@example.test</from_address><recipients>" + c.recipients
            + "</recipients><email_subject>Trip</email_subject></action>");
        ProgramResult run = Vornalt({ "-s", stack.string(), "-f", pictures[0] });
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        const std::string prefix = "vornalt: post-processing failed: E-Mail (Unable to send mail: ";
        const std::string suffix = " (sending through 127.0.0.1:" + port + ")); see " + m_log.string() + "\n";
        if (!c.said.empty()) {
            EXPECT_EQ(run.standardError, prefix + c.said + suffix);
        }
        EXPECT_EQ(run.standardError.rfind(prefix, 0), 0u) << run.standardError;
        EXPECT_EQ(run.standardError.find("EHLO"), std::string::npos) << run.standardError;
        EXPECT_EQ(Starting(Log(), "ERROR: E-Mail: Unable to send email: ").size(), 1u) << Joined(Log());
        server.Stop();
    }
}

// The names of the attachments of a message the scripted peer kept, as Python's e-mail parser
// reads them, sorted.
std::vector<std::string> AttachmentNames(const fs::path& message)
{
    const std::string command = "/usr/bin/python3 -c 'import email, email.policy, sys\n"
                                "m = email.message_from_binary_file(open(sys.argv[1], \"rb\"), policy=email.policy.default)\n"
                                "print(\"\\n\".join(sorted(p.get_filename() for p in m.iter_attachments())))' '"
        + message.string() + "'";
    std::vector<std::string> names;
    FILE* pipe = ::popen(command.c_str(), "r");
    char line[4096];
    while (pipe && std::fgets(line, sizeof line, pipe)) {
        std::string name(line);
        while (!name.empty() && name.back() == '\n')
            name.pop_back();
        if (!name.empty())
            names.push_back(name);
    }
    if (pipe)
        ::pclose(pipe);
    return names;
}

// E-Mail sends what it can carry: its text alone when the run gave it no file, the others without
// a file it cannot attach (also when none can be). The run counts each file left out, and when the
// send fails as well the closing line names both. Too many files is said once.
TEST_F(DeliveryEndings, AMessageGoesWithoutTheFilesItCannotCarryAndTheRunCountsThem)
{
    const std::vector<std::string> pictures = Pictures({ "a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg", "g.jpg",
        "h.jpg", "i.jpg", "j.jpg", "k.jpg" });
    // A link that leads nowhere: given, never readable.
    const std::string gone = (m_photos / "gone.jpg").string();
    fs::create_symlink(Root() / "nowhere.jpg", gone);
    const fs::path folder = Root() / "smtp";
    fs::create_directories(folder);
    PeerProcess server;
    ASSERT_TRUE(server.Start({ "/usr/bin/python3", std::string(VORNALT_SOURCE_DIR) + "/components/mail/tests/smtp_peer.py",
        "plain", folder.string() }));
    const int closed = RefusedLoopbackPort();
    const std::string see = "; see " + m_log.string() + "\n";
    const std::string sentWithout = "ERROR: E-Mail: Unable to attach " + gone + "; the message is sent without it: ";
    // Every picture fails: Save File's folder is not there.
    const std::string picture = (m_photos / "real.jpg").string();
    WriteImage(picture, 16, 12, IMAGE_FORMAT_JPEG);
    const std::string failingSave = "<action type=\"builtin__savefile\"><destfolder>" + (Root() / "missing").string()
        + "</destfolder><filenametemplate>%o</filenametemplate><destfiletype>2</destfiletype></action>";
    struct Case {
        const char* name;
        std::string before; // actions before the E-Mail
        std::vector<std::string> files; // after "-f"; none: no "-f" at all
        int port;
        std::vector<std::string> attached; // the message's attachments
        bool sent; // whether a message arrives
        int exitCode;
        std::string closing; // standard error begins with it
    };
    const Case cases[] = {
        { "no file at all", "", {}, server.Port(), {}, true, 0, "vornalt: 0 files processed; log in " + m_log.string() + "\n" },
        { "every picture failed", failingSave, { picture }, server.Port(), {}, true, 1,
            "vornalt: 1 of 1 files failed (first real.jpg: Save File: " },
        { "a file it cannot attach", "", { pictures[0], gone }, server.Port(), { "a.jpg" }, true, 1,
            "vornalt: 2 files processed, 1 file left out of E-Mail" + see },
        { "no file it can attach", "", { gone }, server.Port(), {}, true, 1,
            "vornalt: 1 file processed, 1 file left out of E-Mail" + see },
        { "a file left out and no server", "", { pictures[0], gone }, closed, {}, false, 1,
            "vornalt: post-processing failed: E-Mail (Unable to send mail: connection refused (sending through 127.0.0.1:"
                + std::to_string(closed) + ")); 1 file left out of E-Mail" + see },
        { "eleven files", "", pictures, server.Port(), {}, false, 1,
            "vornalt: post-processing failed: E-Mail (Too many files: 11 files to attach, at most 10 go in one message)"
                + see },
    };
    int messages = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        const fs::path stack = Stack(c.before + "<action type=\"builtin_email\"><smtp_host>127.0.0.1</smtp_host><smtp_port>"
            + std::to_string(c.port) + "</smtp_port><from_address>vornalt@example.test</from_address>"
            + "<recipients>ann@example.test</recipients><email_subject>Trip</email_subject></action>");
        std::vector<std::string> arguments { "-s", stack.string() };
        if (!c.files.empty())
            arguments.push_back("-f");
        arguments.insert(arguments.end(), c.files.begin(), c.files.end());
        ProgramResult run = Vornalt(arguments);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.standardError;
        EXPECT_EQ(run.standardError.rfind(c.closing, 0), 0u) << run.standardError;
        const fs::path message = folder / ("msg-" + std::to_string(messages + 1) + ".eml");
        EXPECT_EQ(fs::exists(message), c.sent);
        if (fs::exists(message)) {
            ++messages;
            EXPECT_EQ(AttachmentNames(message), c.attached);
        }
        const bool givenGone = std::find(c.files.begin(), c.files.end(), gone) != c.files.end();
        EXPECT_EQ(Starting(Log(), sentWithout).size(), givenGone ? 1u : 0u) << Joined(Log());
    }
    const std::vector<std::string> told = Starting(Log(), "ERROR: E-Mail: ");
    ASSERT_EQ(told.size(), 1u) << Joined(Log());
    EXPECT_EQ(told[0], "ERROR: E-Mail: Too many files (11 files to attach, at most 10 go in one message)");
}

// A delivery that ends on a reason of its own says it once in the closing line: the action's error
// line that stands in for the reason names the action and often the result's words already.
TEST_F(DeliveryEndings, ADeliverysReasonIsSaidOnceInTheClosingLine)
{
    fs::copy(fs::path(VORNALT_EXECUTABLE).parent_path() / "gallery_themes", m_program.parent_path() / "gallery_themes",
        fs::copy_options::recursive);
    const std::vector<std::string> pictures = Pictures({ "a.jpg" });
    const std::string missing = (Root() / "missing").string();
    struct Case {
        const char* name;
        std::string action;
        std::string closing;
    };
    const Case cases[] = {
        { "no recipient", "<action type=\"builtin_email\"><smtp_host>127.0.0.1</smtp_host></action>",
            "E-Mail (" + N(ErrorCodeText(RESULT_NO_EMAIL_RECIPIENTS)) + ")" },
        { "a gallery theme that is not there",
            "<action type=\"builtin_imagegallery\"><theme>nosuch</theme><destinationdir>" + Root().string()
                + "</destinationdir></action>",
            "Image Gallery (" + N(ErrorCodeText(RESULT_INVALID_FILE)) + ": Theme folder does not exist (" },
        { "a gallery folder that is not there",
            "<action type=\"builtin_imagegallery\"><destinationdir>" + missing + "</destinationdir></action>",
            "Image Gallery (" + N(ErrorCodeText(RESULT_INVALID_FILE)) + ": Destination folder does not exist (" + missing
                + "))" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        ProgramResult run = Vornalt({ "-s", Stack(c.action).string(), "-f", pictures[0] });
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        EXPECT_EQ(run.standardError.rfind("vornalt: post-processing failed: " + c.closing, 0), 0u) << run.standardError;
    }
}

// An archive that could not read some of its files is still written with the others, the delivery
// after it still runs, and the run counts each file left out and fails: a picture whose file was
// gone, or that could not be read, must not pass for delivered.
TEST_F(DeliveryEndings, AnArchiveWithoutAFileItCouldNotReadIsWrittenAndTheRunCountsIt)
{
    const std::vector<std::string> pictures = Pictures({ "a.jpg", "b.jpg", "locked.jpg" });
    fs::permissions(pictures[2], fs::perms::none);
    const std::string gone = (m_photos / "gone.jpg").string();
    fs::create_symlink(Root() / "nowhere.jpg", gone);
    const fs::path zip = Root() / "all.zip";
    const fs::path folder = Root() / "smtp";
    fs::create_directories(folder);
    PeerProcess server;
    ASSERT_TRUE(server.Start({ "/usr/bin/python3", std::string(VORNALT_SOURCE_DIR) + "/components/mail/tests/smtp_peer.py",
        "plain", folder.string() }));
    const fs::path stack = Stack("<action type=\"builtin_zipall\"><zippath>" + zip.string()
        + "</zippath></action><action type=\"builtin_email\"><smtp_host>127.0.0.1</smtp_host><smtp_port>"
        + std::to_string(server.Port()) + "</smtp_port><from_address>vornalt@example.test</from_address>"
        + "<recipients>ann@example.test</recipients></action>");
    ProgramSetting heed;
    heed.heedPermissions = true;
    ProgramResult run = Vornalt({ "-s", stack.string(), "-f", pictures[0], gone, pictures[1], pictures[2] }, heed);
    if (run.exitCode == kNoPermissionChecks)
        GTEST_SKIP() << "root here cannot give up its power over file permissions";
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    EXPECT_EQ(run.standardError, "vornalt: 4 files processed, 2 files left out of Zip; see " + m_log.string() + "\n");
    const std::vector<std::string> log = Log();
    EXPECT_EQ(Starting(log, "ERROR: Zip: Failed to add "),
        (std::vector<std::string> { "ERROR: Zip: Failed to add " + gone + " to zip file: No such file or directory.",
            "ERROR: Zip: Failed to add " + pictures[2] + " to zip file: Permission denied." }));
    EXPECT_TRUE(Has(log, "MESSAGE: Finished Post Processing")) << Joined(log);
    // The archive holds the others, and went out after it.
    EXPECT_EQ(fs::exists(zip) ? AttachmentNames(folder / "msg-1.eml") : std::vector<std::string> {},
        std::vector<std::string> { "all.zip" });
    FILE* listing = ::popen(("/usr/bin/python3 -c 'import sys, zipfile; print(\" \".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' '"
                                + zip.string() + "' 2>&1").c_str(), "r");
    char names[1024] = "";
    if (listing) {
        if (!std::fgets(names, sizeof names, listing))
            names[0] = 0;
        ::pclose(listing);
    }
    EXPECT_EQ(std::string(names), "a.jpg b.jpg\n");
}

// A delivery of a gallery folder one of whose folders cannot be listed: for want of permission (a
// folder of the user's), or with a read error once part of it was read (a shim preloaded into the
// program fails it), or whose names can be read but that cannot be searched (mode 0644), or where a
// look at one of its entries fails with a read error (the shim fails it). E-Mail sends the message
// without that folder, names it with why and counts it as a folder left out (beside a link that
// leads nowhere, a file it could not attach: "1 file and 1 folder"); Zip All writes no archive that lacks it, and names it.
// Either way the run fails. Before, the message and the archive went without the files the walk
// could not list (or with those listed before the error), and the run ended 0; the folder was
// counted as "1 file left out".
TEST_F(DeliveryEndings, ADeliveryOfAFolderItCannotListNeverPassesForWhole)
{
    const std::string gallerySteps = GallerySteps();
    const fs::path gallery = Root() / "gallery";
    ASSERT_EQ(Vornalt({ "-s", Stack(gallerySteps).string(), "-d", m_photos.string() }).exitCode, 0);
    // A folder of the user's in the gallery, where a case asks for it.
    const fs::path extra = gallery / "extra";
    const fs::path shim = testmain::BuildFailingListingShim(Root().string());
    ASSERT_FALSE(shim.empty());
    const fs::path mail = Root() / "smtp";
    fs::create_directories(mail);
    PeerProcess smtp;
    ASSERT_TRUE(smtp.Start({ "/usr/bin/python3", std::string(VORNALT_SOURCE_DIR) + "/components/mail/tests/smtp_peer.py",
        "plain", mail.string() }));
    const std::string email = "<action type=\"builtin_email\"><smtp_host>127.0.0.1</smtp_host><smtp_port>"
        + std::to_string(smtp.Port()) + "</smtp_port><from_address>vornalt@example.test</from_address>"
        + "<recipients>ann@example.test</recipients></action>";
    const fs::path zip = Root() / "all.zip";
    const std::string zipAll = "<action type=\"builtin_zipall\"><zippath>" + zip.string() + "</zippath></action>";
    struct Case {
        const char* name;
        bool mailed; // E-Mail, else Zip All
        std::string folder; // of the gallery, the one that cannot be listed
        const char* listed; // entries its listing gives before it fails; null: it is of `mode`
        std::string why;
        fs::perms mode = fs::perms::none;
        const char* look = nullptr; // else the entry of it whose look fails with a read error
        const char* lost = nullptr; // a link of the gallery that leads nowhere, made for the run besides
        const char* leftOut = "1 folder";
    } cases[] = {
        { "E-Mail, no permission", true, "extra", nullptr, "Permission denied." },
        // Its one file read, its listing still ends in an error: the folder is not known whole.
        { "E-Mail, a read error", true, "images", "1", "Input/output error." },
        { "Zip All, no permission", false, "extra", nullptr, "Permission denied." },
        { "Zip All, a read error part-way", false, "extra", "2", "Input/output error." },
        // Its names can be read, it cannot be searched: no empty folder.
        { "E-Mail, no search right", true, "extra", nullptr, "Permission denied.", fs::perms(0644) },
        { "Zip All, no search right", false, "extra", nullptr, "Permission denied.", fs::perms(0644) },
        { "E-Mail, a failed look", true, "extra", nullptr, "Input/output error.", {}, "c.txt" },
        { "Zip All, a failed look", false, "extra", nullptr, "Input/output error.", {}, "c.txt" },
        { "E-Mail, a folder and a link that leads nowhere", true, "images", "1", "Input/output error.", {}, nullptr,
            "gone.jpg", "1 file and 1 folder" },
    };
    int messages = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        fs::remove(zip);
        fs::remove_all(extra);
        if (c.folder == "extra") {
            fs::create_directories(extra);
            for (const char* name : { "a.txt", "b.txt", "c.txt", "d.txt", "e.txt" })
                WriteFile(extra / name, name);
        }
        const fs::path folder = gallery / c.folder;
        const fs::path lost = c.lost ? gallery / c.lost : fs::path();
        if (c.lost)
            fs::create_symlink("nowhere.jpg", lost);
        const fs::path stack = Stack(gallerySteps + (c.mailed ? email : zipAll));
        ProgramResult run;
        if (!c.listed && !c.look) {
            fs::permissions(folder, c.mode);
            ProgramSetting heed;
            heed.heedPermissions = true;
            run = Vornalt({ "-s", stack.string(), "-d", m_photos.string() }, heed);
            fs::permissions(folder, fs::perms::owner_all);
            if (run.exitCode == kNoPermissionChecks)
                GTEST_SKIP() << "root here cannot give up its power over file permissions";
        } else {
            PreloadedShim preload(shim);
            std::optional<ChildVariable> failing, listed, look;
            if (c.listed) {
                failing.emplace("EIO_FOLDER", c.folder);
                listed.emplace("EIO_LISTED", c.listed);
            } else {
                look.emplace("LOOK_FAILS", c.look);
            }
            run = Vornalt({ "-s", stack.string(), "-d", m_photos.string() });
        }
        if (c.lost)
            fs::remove(lost);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        if (c.mailed) {
            EXPECT_EQ(run.standardError,
                "vornalt: 1 file processed, " + std::string(c.leftOut) + " left out of E-Mail; see " + m_log.string() + "\n");
            std::vector<std::string> told;
            if (c.lost)
                told.push_back("ERROR: E-Mail: Unable to attach " + lost.string()
                    + "; the message is sent without it: The file cannot be read.");
            told.push_back("ERROR: E-Mail: Unable to attach " + folder.string() + "; the message is sent without it: " + c.why);
            EXPECT_EQ(Starting(Log(), "ERROR: E-Mail: "), told) << Joined(Log());
            // The message went with every other file of the gallery.
            std::vector<std::string> expected;
            for (const auto& entry : fs::recursive_directory_iterator(gallery))
                if (entry.is_regular_file() && entry.path().parent_path() != folder && entry.path().parent_path() != extra)
                    expected.push_back(entry.path().filename().string());
            std::sort(expected.begin(), expected.end());
            const fs::path message = mail / ("msg-" + std::to_string(++messages) + ".eml");
            EXPECT_EQ(fs::exists(message) ? AttachmentNames(message) : std::vector<std::string> { "no message" }, expected);
        } else {
            const std::string failed
                = "vornalt: post-processing failed: Zip (File save failed: Failed to add " + gallery.string() + "/ to zip file: ";
            // The folder and why, and nothing of the zip's own log around them.
            EXPECT_EQ(run.standardError.rfind(failed + "cannot list " + folder.string() + ": " + c.why + "); see ", 0), 0u)
                << run.standardError;
            EXPECT_FALSE(fs::exists(zip));
        }
    }
}

// A gallery whose pictures' names are not UTF-8, sent to a server that takes names in UTF-8 only:
// the closing line gives the true reason, not a byte count of the log taken for the server's reply.
TEST_F(DeliveryEndings, AGalleryRefusedForItsNamesSaysWhyInTheClosingLine)
{
    const std::string gallerySteps = GallerySteps();
    FtpPeer server("ftp_peer.py", Root() / "server");
    ASSERT_GT(server.Port(), 0);
    fs::create_directories(server.home / "site");
    WriteImage(m_photos / "caf\xE9.jpg", 64, 48, IMAGE_FORMAT_JPEG);
    const fs::path gallery = Root() / "gallery";
    const fs::path stack = Stack(gallerySteps + server.FtpAction("/site"));
    ProgramResult run = Vornalt({ "-s", stack.string(), "-d", m_photos.string() });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    const std::string failed = "vornalt: post-processing failed: FTP (FTP error occurred: ";
    ASSERT_EQ(run.standardError.rfind(failed, 0), 0u) << run.standardError;
    EXPECT_NE(run.standardError.find("not UTF-8", failed.size()), std::string::npos) << run.standardError;
    EXPECT_FALSE(std::regex_search(run.standardError, kBareCode)) << run.standardError;
}

// A picture in a folder that cannot be searched (a user's `chmod -R 644`), given to a stack of
// FTP alone, is not uploaded and its line names why it cannot be reached; the other picture goes.
// Before, the line said "No such file or directory.".
TEST_F(DeliveryEndings, AFileFtpCannotReachIsNamedWithWhy)
{
    FtpPeer server("ftp_peer.py", Root() / "server");
    ASSERT_GT(server.Port(), 0);
    fs::create_directories(server.home / "site");
    const fs::path day2 = Root() / "trip" / "day2";
    fs::create_directories(day2);
    WriteImage(day2 / "b.jpg", 64, 48, IMAGE_FORMAT_JPEG);
    WriteImage(m_photos / "a.jpg", 64, 48, IMAGE_FORMAT_JPEG);
    const fs::path stack = Stack(server.FtpAction("/site"));
    fs::permissions(day2, fs::perms(0644));
    ProgramSetting heed;
    heed.heedPermissions = true;
    ProgramResult run = Vornalt({ "-s", stack.string(), "-f", (day2 / "b.jpg").string(), (m_photos / "a.jpg").string() }, heed);
    fs::permissions(day2, fs::perms(0755));
    if (run.exitCode == kNoPermissionChecks)
        GTEST_SKIP() << "root here cannot give up its power over file permissions";
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    EXPECT_EQ(run.standardError, "vornalt: 2 files processed, 1 file not uploaded by FTP; see " + m_log.string() + "\n");
    EXPECT_EQ(Starting(Log(), "ERROR: FTP: "),
        std::vector<std::string> { "ERROR: FTP: Failed to FTP " + (day2 / "b.jpg").string()
            + " to 127.0.0.1 because: Permission denied." })
        << Joined(Log());
    EXPECT_TRUE(fs::exists(server.home / "site" / "a.jpg"));
    EXPECT_FALSE(fs::exists(server.home / "site" / "b.jpg"));
}

// The server that takes the uploads in a test: pyftpdlib with house rules, or vsftpd; both are
// our own processes on free ports, and log every command they are given.
struct UploadServer {
    UploadServer(bool vsftpd, const fs::path& folder, const std::vector<std::string>& options)
        : peer(vsftpd ? "ftp_vsftpd_peer.py" : "ftp_house_rules_peer.py", folder / "home", options), vsftpd(vsftpd)
    {
        fs::create_directories(Up());
    }
    // vsftpd runs as this user, without a root of its own: its remote paths are the machine's.
    std::string Folder() const { return vsftpd ? Up().string() : "/up"; }
    fs::path Up() const { return peer.home / "up"; }
    std::string Action() const
    {
        if (!vsftpd)
            return peer.FtpAction("/up");
        return "<action type=\"builtin_ftp\"><ftphost>127.0.0.1</ftphost><ftpport>" + std::to_string(peer.Port())
            + "</ftpport><username>anonymous</username><kPropPassword>vornalt@example.test</kPropPassword>"
              "<passiveftp>1</passiveftp><destinationdir>"
            + Folder() + "</destinationdir></action>";
    }
    std::map<std::string, std::string> Files() const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(Up()))
            files[entry.path().filename().string()] = ScratchFolderTest::ReadFile(entry.path());
        return files;
    }
    std::string Commands() const { return ScratchFolderTest::ReadFile(peer.home.parent_path() / "commands.log"); }
    // The commands of a plain upload only: nothing renamed, moved, hidden, probed or deleted.
    static std::vector<std::string> Unwanted(const std::string& commands)
    {
        std::vector<std::string> found;
        for (const char* command : { "RNFR", "RNTO", "DELE", "SITE", "MLST", "LIST", "MLSD", "APPE" })
            if (commands.find(command) != std::string::npos)
                found.push_back(command);
        return found;
    }
    static long Count(const std::string& text, const std::string& part)
    {
        long count = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    FtpPeer peer;
    bool vsftpd;
};

// A server that lets no upload write over a file it has (vsftpd's anonymous drop box): each of
// three pictures is refused with the server's words, the closing line counts them, and the
// earlier copies stay whole with nothing beside them.
TEST_F(DeliveryEndings, EachPictureTheServerWillNotWriteOverIsNamedWithItsWords)
{
    UploadServer server(true, Root() / "server", { "--no-overwrite" });
    ASSERT_GT(server.peer.Port(), 0);
    const std::vector<std::string> names { "p1.jpg", "p2.jpg", "p3.jpg" };
    std::map<std::string, std::string> earlier;
    for (const std::string& name : names)
        WriteFile(server.Up() / name, earlier[name] = name + " of an earlier run");
    std::vector<std::string> arguments = Pictures(names);
    arguments.insert(arguments.begin(), { "-s", Stack(server.Action()).string(), "-f" });
    ProgramResult run = Vornalt(arguments);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.standardError;

    const std::vector<std::string> log = Log();
    const std::vector<std::string> named = Starting(log, "ERROR: FTP: Failed to FTP ");
    ASSERT_EQ(named.size(), 3u) << Joined(log);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(named[i].rfind("ERROR: FTP: Failed to FTP " + (m_photos / names[i]).string() + " to 127.0.0.1 because: ", 0),
            0u)
            << named[i];
        EXPECT_NE(named[i].find("553 Could not create file."), std::string::npos) << named[i];
        EXPECT_EQ(named[i].find("on the server"), std::string::npos) << "refused before any byte: " << named[i];
    }
    // Collected files: the upload itself did not fail, the run counts each file it could not send.
    EXPECT_EQ(run.standardError, "vornalt: 3 files processed, 3 files not uploaded by FTP; see " + m_log.string() + "\n");
    EXPECT_EQ(server.Files(), earlier);
    EXPECT_EQ(UploadServer::Unwanted(server.Commands()), std::vector<std::string> {}) << server.Commands();
}

// A stop in the middle of the second of three pictures, each going over a copy of an earlier run:
// the first is new and whole, the third keeps its earlier copy, and the second is cut where its
// transfer stopped. It is named, with the most bytes the server can hold, in the log and in the closing
// line; nothing is deleted, renamed or hidden. A second run replaces all three whole.
TEST_F(DeliveryEndings, AStopDuringTheSecondOfThreeUploadsNamesTheFileItCutAndTheNextRunMendsIt)
{
    const std::vector<std::string> names { "p1.jpg", "p2.jpg", "p3.jpg" };
    std::vector<std::string> arguments = Pictures(names, 1000000);
    // A kill leaves what the kernel still sends of p2.jpg, unnamed: nothing runs to name it.
    for (const auto& [isVsftpd, theSignal] : { std::pair { false, SIGTERM }, { true, SIGTERM }, { false, SIGKILL } }) {
        // Named copies: a lambda below takes them, which a structured binding cannot be under clang.
        const bool vsftpd = isVsftpd;
        const int signal = theSignal;
        SCOPED_TRACE(std::string(vsftpd ? "vsftpd" : "pyftpdlib") + (signal == SIGKILL ? ", killed" : ""));
        fs::remove(m_log);
        const fs::path folder = Root() / (std::string(vsftpd ? "vsftpd" : "pyftpdlib") + std::to_string(signal));
        const fs::path gate = folder / "gate";
        // pyftpdlib stops reading p2.jpg after 64 KB until the test lets it go; vsftpd reads slowly.
        UploadServer server(vsftpd, folder,
            vsftpd ? std::vector<std::string> { "--max-rate", std::to_string(1 << 20) }
                   : std::vector<std::string> { "--hold-at", "p2.jpg", "65536", gate.string() });
        ASSERT_GT(server.peer.Port(), 0);
        std::map<std::string, std::string> earlier;
        for (const std::string& name : names)
            WriteFile(server.Up() / name, earlier[name] = name + " of an earlier run");
        std::vector<std::string> first = arguments;
        first.insert(first.begin(), { "-s", Stack(server.Action()).string(), "-f" });

        const int pid = StartProgram(m_program, first, Root());
        ASSERT_GT(pid, 0);
        auto underWay = [&] {
            if (!vsftpd)
                return fs::exists(gate.string() + ".reached");
            std::error_code error;
            return fs::file_size(server.Up() / "p2.jpg", error) >= 65536 && !error;
        };
        while (!underWay()) {
            ASSERT_FALSE(fs::exists(m_log) && Has(Log(), "Vornalt Log Closed")) << Joined(Log());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(::kill(pid, signal), 0);
        ProgramResult run = WaitForProgram(pid, Root());
        ASSERT_FALSE(run.timedOut);
        if (signal == SIGKILL)
            EXPECT_EQ(run.signal, SIGKILL);
        else
            EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.standardError;
        if (!vsftpd) {
            // The server goes on only once the run has ended, and reads what it was sent of p2.jpg.
            WriteFile(gate, "go on");
            std::uintmax_t size = 0;
            for (int quiet = 0; quiet < 20;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                const std::uintmax_t now = fs::file_size(server.Up() / "p2.jpg");
                quiet = now == size ? quiet + 1 : 0;
                size = now;
            }
        }

        const std::map<std::string, std::string> left = server.Files();
        std::vector<std::string> leftNames;
        for (const auto& entry : left)
            leftNames.push_back(entry.first);
        EXPECT_EQ(leftNames, names) << "no other name on the server";
        EXPECT_TRUE(left.at("p1.jpg") == ReadFile(m_photos / "p1.jpg")) << "the first is new and whole";
        EXPECT_EQ(left.at("p3.jpg"), earlier.at("p3.jpg")) << "the third was not tried";
        // The second holds what arrived of it: a beginning of the picture.
        const std::string cut = left.at("p2.jpg");
        const std::string whole = ReadFile(m_photos / "p2.jpg");
        EXPECT_GT(cut.size(), 0u);
        EXPECT_TRUE(whole.compare(0, cut.size(), cut) == 0) << "p2.jpg holds other bytes than the picture's";
        const std::string commands = server.Commands();
        EXPECT_EQ(UploadServer::Unwanted(commands), std::vector<std::string> {}) << commands;
        EXPECT_EQ(UploadServer::Count(commands, "STOR p1.jpg"), 1) << commands;
        EXPECT_EQ(UploadServer::Count(commands, "STOR p2.jpg"), 1) << commands;
        EXPECT_EQ(UploadServer::Count(commands, "STOR p3.jpg"), 0) << commands;
        if (signal == SIGTERM) {
            // At most what the closing line and the log say.
            std::smatch said;
            const std::regex closing("vornalt: interrupted by SIGTERM after 3 of 3 files; FTP \\(User cancelled operation: 2 of 3 "
                                     "files were not uploaded; p2\\.jpg on the server was cut: at most ([0-9,]+) of 1,000,000 "
                                     "bytes were sent\\); see "
                + Escaped(m_log.string()) + "\n");
            ASSERT_TRUE(std::regex_match(run.standardError, said, closing)) << run.standardError;
            const std::string bytes = said[1];
            const std::vector<std::string> log = Log();
            EXPECT_TRUE(Has(log, "ERROR: FTP: Failed to FTP " + (m_photos / "p2.jpg").string()
                    + " to 127.0.0.1 because: the upload was stopped by the user; p2.jpg on the server was cut: at most "
                    + bytes + " of 1,000,000 bytes were sent"))
                << Joined(log);
            EXPECT_TRUE(Has(log, "ERROR: FTP: Upload stopped by the user; 2 of 3 files were not uploaded")) << Joined(log);
            EXPECT_EQ(Starting(log, "ERROR: FTP: Failed to FTP ").size(), 1u) << Joined(log);

            EXPECT_LT(cut.size(), whole.size());
            const std::size_t count = std::stoul(std::regex_replace(bytes, std::regex(","), ""));
            EXPECT_LE(cut.size(), count);
            // pyftpdlib reads all that reached it once let go, so the count is no wild guess either:
            // what left, its 64 KB window, and the paced burst of two segments the reset may
            // still let go; or, in a connection's first ten segments, which the kernel does not
            // pace, those ten as well (D560). vsftpd gives up at the reset and keeps less.
            if (!vsftpd) {
                EXPECT_GE(std::max<std::size_t>(cut.size() + 3 * 65536, 13 * 65536), count);
            }
        }

        ProgramResult again = Vornalt(first);
        ASSERT_FALSE(again.timedOut);
        EXPECT_EQ(again.exitCode, 0) << again.standardError;
        for (const std::string& name : names)
            EXPECT_TRUE(server.Files().at(name) == ReadFile(m_photos / name)) << name << " is not whole";
        EXPECT_EQ(server.Files().size(), 3u);
        EXPECT_EQ(UploadServer::Unwanted(server.Commands()), std::vector<std::string> {}) << server.Commands();
    }
}

// The server goes away in the middle of the first of two pictures: the file it was taking is
// named as cut, once, in its own line and in the closing line, which counts both pictures as not
// uploaded; the second, never sent, is named with no file cut, and the closing line says why it was
// not sent. The upload itself does not fail.
// The files are larger than the 4 MB the socket buffers take, so that the first is still being
// sent when the server goes, however late the test gets to stop it.
TEST_F(DeliveryEndings, AServerThatGoesAwayDuringAnUploadHasTheFileItWasTakingNamed)
{
    FtpPeer server("ftp_peer.py", Root() / "server", { std::to_string(256 * 1024) });
    ASSERT_GT(server.Port(), 0);
    fs::create_directories(server.home / "up");
    std::vector<std::string> arguments = Pictures({ "p1.jpg", "p2.jpg" }, 8 << 20);
    arguments.insert(arguments.begin(), { "-s", Stack(server.FtpAction("/up")).string(), "-f" });
    const int pid = StartProgram(m_program, arguments, Root());
    ASSERT_GT(pid, 0);
    std::error_code error;
    while (!(fs::file_size(server.home / "up" / "p1.jpg", error) > 0 && !error)) {
        ASSERT_FALSE(fs::exists(m_log) && Has(Log(), "Vornalt Log Closed")) << Joined(Log());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    server.process.Stop();
    ProgramResult run = WaitForProgram(pid, Root());
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    const std::regex closing("vornalt: 2 files processed, 2 files not uploaded by FTP \\(p1\\.jpg on the server was cut: at "
                             "most ([0-9,]+) of 8,388,608 bytes were sent; 1 was not sent: the connection to the server is "
                             "closed\\); see .*\n");
    std::smatch said;
    ASSERT_TRUE(std::regex_match(run.standardError, said, closing)) << run.standardError;
    const std::size_t count = std::stoul(std::regex_replace(said[1].str(), std::regex(","), ""));
    EXPECT_GE(count, fs::file_size(server.home / "up" / "p1.jpg")) << "fewer bytes said sent than the server holds";
    const std::vector<std::string> failed = Starting(Log(), "ERROR: FTP: Failed to FTP ");
    ASSERT_EQ(failed.size(), 2u) << Joined(Log());
    EXPECT_NE(failed[0].find("p1.jpg on the server was cut: at most " + said[1].str() + " of 8,388,608 bytes were sent"),
        std::string::npos)
        << failed[0];
    EXPECT_EQ(failed[1].find("on the server"), std::string::npos) << failed[1];
    EXPECT_TRUE(Has(Log(), "MESSAGE: Finished Post Processing")) << Joined(Log());
}

// A refusal of several lines whose first line is the code and its dash alone: the closing line
// still gives the server's words, not the component's ("STOR failed").
TEST_F(DeliveryEndings, ARefusalWhoseFirstLineIsOnlyItsCodeKeepsTheServersWords)
{
    UploadServer server(false, Root() / "server", { "--refuse-uploads" });
    ASSERT_GT(server.peer.Port(), 0);
    std::vector<std::string> arguments = Pictures({ "p1.jpg" });
    const fs::path zip = Root() / "all.zip";
    arguments.insert(arguments.begin(),
        { "-s", Stack("<action type=\"builtin_zipall\"><zippath>" + zip.string() + "</zippath></action>" + server.Action()).string(),
            "-f" });
    ProgramResult run = Vornalt(arguments);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    EXPECT_EQ(run.standardError,
        "vornalt: post-processing failed: FTP (FTP error occurred: 550 Ask its owner to open them. (uploading "
            + zip.string() + " to 127.0.0.1)); see " + m_log.string() + "\n");
    EXPECT_TRUE(server.Files().empty());
}

// SIGTERM during the upload of one file (Zip All's archive) tells the same story as during the
// upload of many files: stopped by the user, not a protocol error, and the file it cut is named.
// The server reads slowly, so the signal lands in the middle of the first file, which stays as it
// arrived. The socket buffers take up to 4 MB before the server holds a byte: the files are
// large enough that a program held back on a busy machine is still sending when it hears the
// signal.
TEST_F(DeliveryEndings, ASignalDuringTheUploadOfOneFileReadsAsAStopAsForMany)
{
    FtpPeer server("ftp_peer.py", Root() / "server", { std::to_string(256 * 1024) });
    ASSERT_GT(server.Port(), 0);
    const std::vector<std::string> pictures = Pictures({ "n1.jpg", "n2.jpg" }, 8 << 20);
    const fs::path zip = Root() / "all.zip";
    struct Case {
        const char* name;
        std::string actions;
        std::string cut; // the file under way
        std::string stopped; // the action's line
    };
    const Case cases[] = {
        { "one archive",
            "<action type=\"builtin_zipall\"><zippath>" + zip.string() + "</zippath></action>" + server.FtpAction("/up"),
            "all.zip", "ERROR: FTP: Upload stopped by the user; 1 of 1 files were not uploaded" },
        { "two pictures", server.FtpAction("/up"), "n1.jpg",
            "ERROR: FTP: Upload stopped by the user; 2 of 2 files were not uploaded" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        fs::remove_all(server.home / "up");
        fs::create_directories(server.home / "up");
        std::vector<std::string> arguments = pictures;
        arguments.insert(arguments.begin(), { "-s", Stack(c.actions).string(), "-f" });
        const int pid = StartProgram(m_program, arguments, Root());
        ASSERT_GT(pid, 0);
        // Once the server holds part of the first upload.
        auto arriving = [&] {
            for (const auto& [name, bytes] : server.Files("/up"))
                if (!bytes.empty())
                    return true;
            return false;
        };
        while (!arriving()) {
            ASSERT_FALSE(fs::exists(m_log) && Has(Log(), "Vornalt Log Closed")) << Joined(Log());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        ProgramResult run = WaitForProgram(pid, Root());
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.standardError;
        const std::string named = c.cut + " on the server was cut: at most ";
        EXPECT_EQ(run.standardError.rfind("vornalt: interrupted by SIGTERM after 2 of 2 files; FTP (User cancelled operation: ", 0),
            0u)
            << run.standardError;
        EXPECT_NE(run.standardError.find(named), std::string::npos) << run.standardError;
        const std::vector<std::string> log = Log();
        EXPECT_TRUE(Has(log, c.stopped)) << Joined(log);
        const std::vector<std::string> failed = Starting(log, "ERROR: FTP: Failed to FTP ");
        ASSERT_EQ(failed.size(), 1u) << Joined(log);
        EXPECT_NE(failed[0].find("because: the upload was stopped by the user; " + named), std::string::npos) << failed[0];
        for (const std::string& line : log)
            EXPECT_EQ(line.find("STOR"), std::string::npos) << line;
        const std::map<std::string, std::string> left = server.Files("/up");
        ASSERT_EQ(left.size(), 1u) << "what arrived of the file under way stays, and nothing else went";
        EXPECT_EQ(left.begin()->first, c.cut);
    }
}

} // namespace

namespace {

class DeliveryRules : public DeliveryEndings {
protected:
    // The program started on the stack and pictures; once `ready` holds, SIGTERM, and the run.
    ProgramResult StopWhen(const std::vector<std::string>& arguments, const std::function<bool()>& ready,
        std::chrono::seconds limit = std::chrono::seconds(120))
    {
        const int pid = StartProgram(m_program, arguments, Root());
        EXPECT_GT(pid, 0);
        while (!ready()) {
            if (fs::exists(m_log) && Has(Log(), "Vornalt Log Closed")) {
                ADD_FAILURE() << "the run ended first\n" << Joined(Log());
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(pid, SIGTERM);
        return WaitForProgram(pid, Root(), limit);
    }
    std::string See() const { return "; see " + m_log.string() + "\n"; }
    // The program uploading `pictures` to `server`, with the shims preloaded and the variables set.
    ProgramResult UploadWithShims(const std::vector<std::string>& pictures, const UploadServer& server,
        const std::vector<fs::path>& shims, const std::vector<std::pair<const char*, std::string>>& variables)
    {
        std::vector<std::string> arguments = pictures;
        arguments.insert(arguments.begin(), { "-s", Stack(server.Action()).string(), "-f" });
        std::string preloaded;
        for (const fs::path& shim : shims)
            preloaded += (preloaded.empty() ? "" : ":") + shim.string();
        PreloadedShim preload(preloaded);
        std::vector<std::unique_ptr<ChildVariable>> set;
        for (const auto& [name, value] : variables)
            set.push_back(std::make_unique<ChildVariable>(name, value));
        return Vornalt(arguments);
    }
    // The scripted FTP peer of the client's tests on `script` (its JSON, written to name.json),
    // and an FTP action into its /up; the commands it was given in Commands().
    struct ScriptedServer {
        ScriptedServer(const fs::path& file, const std::string& script)
            : path(file)
        {
            WriteFile(path, script);
            peer.Start({ "/usr/bin/python3", std::string(VORNALT_SOURCE_DIR) + "/components/net/tests/ftp_script_peer.py",
                path.string() });
        }
        std::string Action(bool passive) const
        {
            return "<action type=\"builtin_ftp\"><ftphost>127.0.0.1</ftphost><ftpport>" + std::to_string(peer.Port())
                + "</ftpport><username>uploader</username><kPropPassword>secret</kPropPassword><passiveftp>"
                + (passive ? "1" : "0") + "</passiveftp><destinationdir>/up</destinationdir></action>";
        }
        std::string Commands() const
        {
            return fs::exists(path.string() + ".log") ? ReadFile(path.string() + ".log") : std::string();
        }
        fs::path path;
        PeerProcess peer;
    };
    // The program on p1.jpg, p2.jpg and p3.jpg (each "the bytes of <name>") against the scripted
    // peer on `script`, in active mode: the run ends well, and the peer took each file's bytes.
    void EachOfThreeIsUploaded(const std::string& script)
    {
        std::vector<std::string> pictures;
        for (const char* name : { "p1.jpg", "p2.jpg", "p3.jpg" }) {
            WriteFile(m_photos / name, std::string("the bytes of ") + name);
            pictures.push_back((m_photos / name).string());
        }
        ScriptedServer server(Root() / "peer.json", script);
        ASSERT_GT(server.peer.Port(), 0);
        std::vector<std::string> arguments = pictures;
        arguments.insert(arguments.begin(), { "-s", Stack(server.Action(false)).string(), "-f" });
        ProgramResult run = Vornalt(arguments);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_EQ(run.standardError, "vornalt: 3 files processed; log in " + m_log.string() + "\n");
        // The peer logs an upload's bytes after its STOR.
        const std::string commands = server.Commands();
        EXPECT_EQ(UploadServer::Count(commands, "STOR "), 3) << commands;
        for (const char* name : { "p1.jpg", "p2.jpg", "p3.jpg" })
            EXPECT_NE(commands.find(std::string("STOR ") + name + "\nDATA the bytes of " + name + "\n"), std::string::npos)
                << commands;
    }
    // Each "<name> on the server was cut: at most N [of M ]bytes were sent" the text holds: name -> N.
    static std::map<std::string, std::size_t> SaidCut(const std::string& text)
    {
        std::map<std::string, std::size_t> said;
        const std::regex cut("([^ ;(]+) on the server was cut: at most ([0-9,]+) (of [0-9,]+ )?bytes were sent");
        for (std::sregex_iterator it(text.begin(), text.end(), cut), end; it != end; ++it)
            said[(*it)[1]] = std::stoul(std::regex_replace((*it)[2].str(), std::regex(","), ""));
        return said;
    }
};

// A stop while the upload connects or changes to its folder reads as a stop, on the closing line
// and in the log, never as the server's failure; with nothing to deliver too, where it keeps the
// stop's result and words.
TEST_F(DeliveryRules, AStopWhileConnectingOrChangingFolderReadsAsAStop)
{
    struct Case {
        const char* name;
        const char* rule;
        const char* waitFor; // in the server's command log
        int pictures;
        std::string line; // the action's line
    };
    const Case cases[] = {
        { "greeting", "--hold-greeting", "CONNECT", 2, "ERROR: FTP: Failed to connect to 127.0.0.1 because: the upload was stopped by the user" },
        { "folder", "--hold-cwd", "CWD", 2,
            "ERROR: FTP: Failed to change directory to /up on host 127.0.0.1 because: the upload was stopped by the user" },
        { "folder, nothing to deliver", "--hold-cwd", "CWD", 0,
            "ERROR: FTP: Failed to change directory to /up on host 127.0.0.1 because: the upload was stopped by the user" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        UploadServer server(false, Root() / c.name, { c.rule });
        ASSERT_GT(server.peer.Port(), 0);
        std::vector<std::string> arguments { "-s", Stack(server.Action()).string() };
        if (c.pictures > 0) {
            arguments.push_back("-f");
            for (const std::string& picture : Pictures({ "p1.jpg", "p2.jpg" }))
                arguments.push_back(picture);
        }
        ProgramResult run = StopWhen(arguments, [&] { return server.Commands().find(c.waitFor) != std::string::npos; });
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.standardError;
        const std::string count = std::to_string(c.pictures);
        EXPECT_EQ(run.standardError, "vornalt: interrupted by SIGTERM after " + count + " of " + count
                + " files; FTP (User cancelled operation: " + count + " of " + count + " files were not uploaded)" + See());
        const std::vector<std::string> log = Log();
        EXPECT_TRUE(Has(log, c.line)) << Joined(log);
        EXPECT_TRUE(Has(log, "ERROR: FTP: Upload stopped by the user; " + count + " of " + count + " files were not uploaded"))
            << Joined(log);
        for (const std::string& line : log)
            EXPECT_EQ(line.find("Failed to connect to FTP server"), std::string::npos) << line;
        EXPECT_TRUE(server.Files().empty());
    }
}

// A stop part way through many small files counts every file it left unsent among those not
// uploaded: never fewer than the server lacks, never more than it lacks whole.
TEST_F(DeliveryRules, AStopAmongManySmallFilesCountsEveryFileNotSent)
{
    std::vector<std::string> names;
    for (int i = 1; i <= 60; ++i)
        names.push_back("s" + std::to_string(i) + ".jpg");
    const std::vector<std::string> pictures = Pictures(names, 3000);
    for (const bool vsftpd : { false, true }) {
        SCOPED_TRACE(vsftpd ? "vsftpd" : "pyftpdlib");
        fs::remove(m_log);
        // vsftpd reads slowly: the stop lands in a transfer; pyftpdlib takes each file at once.
        UploadServer server(vsftpd, Root() / (vsftpd ? "vsftpd" : "pyftpdlib"),
            vsftpd ? std::vector<std::string> { "--max-rate", "20000" } : std::vector<std::string> {});
        ASSERT_GT(server.peer.Port(), 0);
        std::vector<std::string> arguments = pictures;
        arguments.insert(arguments.begin(), { "-s", Stack(server.Action()).string(), "-f" });
        ProgramResult run = StopWhen(arguments, [&] { return server.Files().size() >= 3; });
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.standardError;
        std::smatch said;
        const std::string log = Joined(Log());
        ASSERT_TRUE(std::regex_search(log, said, std::regex("ERROR: FTP: Upload stopped by the user; ([0-9]+) of 60 files were not uploaded")))
            << log;
        const int notUploaded = std::stoi(said[1]);
        const std::map<std::string, std::string> held = server.Files();
        int whole = 0;
        for (std::size_t i = 0; i < names.size(); ++i)
            whole += held.count(names[i]) && held.at(names[i]) == ReadFile(pictures[i]) ? 1 : 0;
        EXPECT_GE(notUploaded, 60 - int(held.size())) << log;
        EXPECT_LE(notUploaded, 60 - whole + 1) << log;
        EXPECT_NE(run.standardError.find("FTP (User cancelled operation: " + said[1].str() + " of 60 files were not uploaded"),
            std::string::npos)
            << run.standardError;
    }
}

// A file the server ended itself (426 after 300,000 bytes) is cut, and says at most how much of it
// was sent, never less than the server holds; the upload goes on with the next and the run counts
// the file. A file whose every byte left but whose confirmation never came before a stop is named
// apart as not confirmed, and is not counted among the files not uploaded.
TEST_F(DeliveryRules, ACutFileAndAFileNotConfirmedAreToldApart)
{
    const std::vector<std::string> pictures = Pictures({ "p1.jpg", "p2.jpg", "p3.jpg" }, 1000000);
    {
        SCOPED_TRACE("426");
        UploadServer server(false, Root() / "ended", { "--end-after", "p2.jpg", "300000" });
        ASSERT_GT(server.peer.Port(), 0);
        std::vector<std::string> arguments = pictures;
        arguments.insert(arguments.begin(), { "-s", Stack(server.Action()).string(), "-f" });
        ProgramResult run = Vornalt(arguments);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        const std::regex closing("vornalt: 3 files processed, 1 file not uploaded by FTP \\(p2\\.jpg on the server was cut: at "
                                 "most [0-9,]+ of 1,000,000 bytes were sent\\); see .*\n");
        EXPECT_TRUE(std::regex_match(run.standardError, closing)) << run.standardError;
        const std::map<std::string, std::size_t> said = SaidCut(run.standardError);
        ASSERT_EQ(said.count("p2.jpg"), 1u) << run.standardError;
        EXPECT_GE(said.at("p2.jpg"), server.Files().at("p2.jpg").size()) << "fewer bytes said sent than the server holds";
        EXPECT_TRUE(server.Files().at("p1.jpg") == ReadFile(pictures[0]));
        EXPECT_TRUE(server.Files().at("p3.jpg") == ReadFile(pictures[2])) << "the next file was still sent";
    }
    {
        SCOPED_TRACE("no confirmation, stop");
        fs::remove(m_log);
        UploadServer server(false, Root() / "unconfirmed", { "--hold-confirm", "p2.jpg" });
        ASSERT_GT(server.peer.Port(), 0);
        std::vector<std::string> arguments = pictures;
        arguments.insert(arguments.begin(), { "-s", Stack(server.Action()).string(), "-f" });
        ProgramResult run = StopWhen(arguments, [&] { return fs::exists(server.Up() / "p2.jpg.ended"); });
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.standardError;
        EXPECT_EQ(run.standardError,
            "vornalt: interrupted by SIGTERM after 3 of 3 files; FTP (User cancelled operation: 1 of 3 files were not uploaded; "
            "1 was not confirmed by the server; p2.jpg may be incomplete on the server: the server did not confirm it)"
                + See());
        EXPECT_TRUE(Has(Log(), "ERROR: FTP: Upload stopped by the user; 1 of 3 files were not uploaded; 1 was not confirmed by the server"))
            << Joined(Log());
        EXPECT_TRUE(server.Files().at("p2.jpg") == ReadFile(pictures[1]));
        EXPECT_EQ(server.Files().count("p3.jpg"), 0u);
    }
}

// A server that read part of p2.jpg, reset its data connection and answered 226 has not confirmed
// it: the run says what happened and ends with problems, as it would over TLS. A p2.jpg whose
// reads fail (a bad sector; a shim preloaded into the program fails them from an offset on) is not
// uploaded, and every verdict on it carries its own reason: cut part way; sent, its reads failing
// only past its last byte; and not sent at all where its first read fails, the server's earlier
// copy left as it was. Each time the files around it arrive whole.
TEST_F(DeliveryRules, AResetDataConnectionOrAFailedReadCostsThatFileAlone)
{
    {
        SCOPED_TRACE("226 after a reset");
        const std::vector<std::string> pictures = Pictures({ "p1.jpg", "p2.jpg", "p3.jpg" }, 16000);
        UploadServer server(false, Root() / "reset", { "--reset-confirm", "p2.jpg", "1000" });
        ASSERT_GT(server.peer.Port(), 0);
        std::vector<std::string> arguments = pictures;
        arguments.insert(arguments.begin(), { "-s", Stack(server.Action()).string(), "-f" });
        ProgramResult run = Vornalt(arguments);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        EXPECT_EQ(run.standardError,
            "vornalt: 3 files processed, 1 file not confirmed by the FTP server (p2.jpg may be incomplete on the "
            "server: its data connection was reset before the server's reply)"
                + See())
            << run.standardError;
        EXPECT_TRUE(server.Files().at("p1.jpg") == ReadFile(pictures[0]));
        EXPECT_TRUE(server.Files().at("p3.jpg") == ReadFile(pictures[2]));
    }
    const fs::path shim = testmain::BuildFailingReadsShim(Root().string());
    ASSERT_FALSE(shim.empty());
    const std::string earlier = "p2.jpg of an earlier run";
    const std::vector<std::string> pictures = Pictures({ "p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg" }, 262144);
    const std::string cause = Escaped("cannot read " + (m_photos / "p2.jpg").string() + ": Input/output error");
    struct Case {
        const char* name;
        std::size_t failFrom;
        // How long the failing read takes.
        const char* delayMs;
        // What the closing line says of p2.jpg.
        std::regex told;
        // pyftpdlib on a busy machine may take a data connection reset part way only after it
        // ended, and then answers nothing: the owed reply is given up and the connection with it,
        // and the files after it are named as not sent (D647's cost).
        bool laterMayBeLost;
    };
    const Case cases[] = {
        { "reads that fail part way", 4096, "0",
            std::regex("p2\\.jpg on the server was cut: at most [0-9,]+ of 262,144 bytes were sent \\(" + cause + "\\)"),
            true },
        // Every byte left while the failing read took its time: the server may well have them all,
        // but nobody can say it is whole.
        { "reads that fail past the last byte", 262144, "1000",
            std::regex("p2\\.jpg may be incomplete on the server: " + cause),
            false },
        { "a first read that fails", 0, "0", std::regex("p2\\.jpg was not sent: " + cause), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        UploadServer server(false, Root() / c.name, {});
        ASSERT_GT(server.peer.Port(), 0);
        WriteFile(server.Up() / "p2.jpg", earlier);
        std::vector<std::string> arguments = pictures;
        arguments.insert(arguments.begin(), { "-s", Stack(server.Action()).string(), "-f" });
        ProgramResult run;
        {
            PreloadedShim preload(shim);
            ChildVariable name("EIO_NAME", "p2.jpg");
            ChildVariable after("EIO_AFTER", std::to_string(c.failFrom));
            ChildVariable delay("EIO_DELAY_MS", c.delayMs);
            run = Vornalt(arguments);
        }
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        const bool connectionLost
            = run.standardError.find("2 were not sent: no working connection: it was closed here") != std::string::npos;
        EXPECT_TRUE(c.laterMayBeLost || !connectionLost) << run.standardError;
        const std::string closing = std::string("vornalt: 4 files processed, ") + (connectionLost ? "3 files" : "1 file")
            + " not uploaded by FTP (p2.jpg ";
        EXPECT_EQ(run.standardError.rfind(closing, 0), 0u) << run.standardError;
        // The file's own reason is in the closing line's words for it, the cause its user can mend.
        std::smatch told;
        EXPECT_TRUE(std::regex_search(run.standardError, told, c.told)) << run.standardError;
        EXPECT_EQ(told.position(0), std::ptrdiff_t(closing.size() - 7)) << run.standardError;
        const std::vector<std::string> failed = Starting(Log(), "ERROR: FTP: Failed to FTP " + pictures[1]);
        ASSERT_EQ(failed.size(), 1u) << Joined(Log());
        EXPECT_NE(failed[0].find("; " + told.str(0)), std::string::npos) << failed[0];
        const std::map<std::string, std::string> files = server.Files();
        const std::map<std::string, std::size_t> said = SaidCut(run.standardError);
        if (said.count("p2.jpg") != 0) {
            EXPECT_LT(files.at("p2.jpg").size(), 262144u);
            EXPECT_GE(said.at("p2.jpg"), files.at("p2.jpg").size()) << "fewer bytes said sent than the server holds";
        }
        if (c.failFrom == 0) {
            // Nothing was asked of the server for it: its copy stays as it was.
            EXPECT_EQ(server.Commands().find("STOR p2.jpg"), std::string::npos) << server.Commands();
            EXPECT_EQ(files.at("p2.jpg"), earlier);
        }
        EXPECT_TRUE(files.at("p1.jpg") == ReadFile(pictures[0]));
        for (std::size_t i : { 2u, 3u }) {
            const std::string remote = "p" + std::to_string(i + 1) + ".jpg";
            if (connectionLost)
                EXPECT_EQ(files.count(remote), 0u) << remote;
            else
                EXPECT_TRUE(files.count(remote) && files.at(remote) == ReadFile(pictures[i])) << remote;
        }
    }
}

// A shim preloaded into the program refuses every open of a file named in EACCES_NAME (names
// apart by commas) with EACCES, as a file of another user does.
constexpr char kRefusedOpenShim[] = R"(#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
__attribute__((constructor)) static void only_here(void) { unsetenv("LD_PRELOAD"); }
static int refused(const char* path) {
    const char* names = getenv("EACCES_NAME");
    const char* last = strrchr(path, '/');
    const char* base = last ? last + 1 : path;
    const size_t length = strlen(base);
    for (const char* at = names; at && *at; at = strchr(at, ',') ? strchr(at, ',') + 1 : NULL)
        if (strncmp(at, base, length) == 0 && (at[length] == ',' || at[length] == 0))
            return 1;
    return 0;
}
#define REFUSING(call) \
    int call(const char* path, int flags, ...) { \
        mode_t mode = 0; \
        if (flags & (O_CREAT | O_TMPFILE)) { va_list more; va_start(more, flags); mode = va_arg(more, mode_t); va_end(more); } \
        if (refused(path)) { errno = EACCES; return -1; } \
        int (*real)(const char*, int, ...) = dlsym(RTLD_NEXT, #call); \
        return real(path, flags, mode); \
    }
REFUSING(open)
REFUSING(open64)
)";

// A picture whose first read fails, then one that cannot be opened, then a whole one: each file
// not sent is named by its own cause, and the last one arrives whole. Before, the file that could
// not be opened was named with the cause of the one before it.
TEST_F(DeliveryRules, EachFileNotSentIsNamedByItsOwnCause)
{
    const fs::path eio = testmain::BuildFailingReadsShim(Root().string());
    const fs::path refusing = testmain::BuildShim(Root().string(), "refused_open", kRefusedOpenShim);
    ASSERT_FALSE(eio.empty());
    ASSERT_FALSE(refusing.empty());
    const std::vector<std::string> pictures = Pictures({ "p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg" });
    UploadServer server(false, Root() / "server", {});
    ASSERT_GT(server.peer.Port(), 0);
    const ProgramResult run
        = UploadWithShims(pictures, server, { eio, refusing }, { { "EIO_NAME", "p2.jpg" }, { "EACCES_NAME", "p3.jpg" } });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    const std::string p2 = "p2.jpg was not sent: cannot read " + pictures[1] + ": Input/output error";
    const std::string p3 = "p3.jpg was not sent: cannot open " + pictures[2] + ": Permission denied";
    EXPECT_EQ(run.standardError, "vornalt: 4 files processed, 2 files not uploaded by FTP (" + p2 + "; " + p3 + ")" + See());
    const std::vector<std::string> log = Log();
    for (const auto& [picture, words] : { std::pair { pictures[1], p2 }, std::pair { pictures[2], p3 } }) {
        const std::vector<std::string> failed = Starting(log, "ERROR: FTP: Failed to FTP " + picture + " ");
        ASSERT_EQ(failed.size(), 1u) << Joined(log);
        EXPECT_TRUE(failed[0].ends_with("; " + words)) << failed[0];
    }
    const std::string commands = server.Commands();
    EXPECT_EQ(commands.find("STOR p2.jpg"), std::string::npos) << commands;
    EXPECT_EQ(commands.find("STOR p3.jpg"), std::string::npos) << commands;
    const std::map<std::string, std::string> files = server.Files();
    EXPECT_EQ(files.size(), 2u);
    EXPECT_TRUE(files.count("p1.jpg") && files.at("p1.jpg") == ReadFile(pictures[0]));
    EXPECT_TRUE(files.count("p4.jpg") && files.at("p4.jpg") == ReadFile(pictures[3]));
}

// A file another program shrinks or grows while it is read: a shim preloaded into the program
// truncates (or extends) RESIZE_NAME to RESIZE_TO bytes once a read of it begins at RESIZE_AT or
// past it, after RESIZE_SKIP such reads (none when not set) went by untouched.
constexpr char kResizingReadsShim[] = R"(#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
__attribute__((constructor)) static void only_here(void) { unsetenv("LD_PRELOAD"); }
static int resized, skipped;
ssize_t read(int fd, void* buffer, size_t count) {
    const char* name = getenv("RESIZE_NAME");
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = name && !resized ? readlink(link, path, sizeof path - 1) : 0;
    if (n > 0) {
        path[n] = 0;
        const char* last = strrchr(path, '/');
        const char* skip = getenv("RESIZE_SKIP");
        if (last && strcmp(last + 1, name) == 0 && lseek(fd, 0, SEEK_CUR) >= atol(getenv("RESIZE_AT"))
            && skipped++ >= (skip ? atol(skip) : 0)) {
            resized = 1;
            if (truncate(path, atol(getenv("RESIZE_TO"))) != 0) abort();
        }
    }
    ssize_t (*real)(int, void*, size_t) = dlsym(RTLD_NEXT, "read");
    return real(fd, buffer, count);
}
ssize_t __read_chk(int fd, void* buffer, size_t count, size_t size) { (void)size; return read(fd, buffer, count); }
)";

// A picture another program cuts or extends while the upload reads it is named as changed while it
// was sent, with the bytes sent and no size they fall short of, and is not uploaded, whatever the
// server answered for what it got; the files around it arrive whole. One emptied before its first
// read is named as changed before it was sent and costs no STOR: the server's earlier copy stays.
TEST_F(DeliveryRules, AFileResizedWhileItIsSentIsNotTakenForUploaded)
{
    const fs::path shim = testmain::BuildShim(Root().string(), "resizing_reads", kResizingReadsShim);
    ASSERT_FALSE(shim.empty());
    struct Case {
        const char* name;
        bool vsftpd;
        const char* resizeAt;
        const char* resizeTo;
    };
    // 131072: the upload's third read of 64 KiB; 0: its first, once the command line's look at the
    // file (a read of its first block) went by.
    const Case cases[] = {
        { "pyftpdlib, shrunk", false, "131072", "100000" },
        { "vsftpd, shrunk", true, "131072", "100000" },
        { "vsftpd, grown", true, "131072", "400000" },
        { "pyftpdlib, emptied before its first read", false, "0", "0" },
        { "vsftpd, emptied before its first read", true, "0", "0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        fs::remove_all(m_photos);
        fs::create_directories(m_photos);
        const std::vector<std::string> pictures = Pictures({ "p1.jpg", "p2.jpg", "p3.jpg" }, 300000);
        UploadServer server(c.vsftpd, Root() / c.name, {});
        ASSERT_GT(server.peer.Port(), 0);
        const std::string earlier = "p2.jpg of an earlier run";
        WriteFile(server.Up() / "p2.jpg", earlier);
        const ProgramResult run = UploadWithShims(pictures, server, { shim },
            { { "RESIZE_NAME", "p2.jpg" }, { "RESIZE_AT", c.resizeAt }, { "RESIZE_TO", c.resizeTo },
                { "RESIZE_SKIP", std::string(c.resizeAt) == "0" ? "1" : "0" } });
        ASSERT_FALSE(run.timedOut);
        ASSERT_EQ(fs::file_size(pictures[1]), std::stoul(c.resizeTo)) << "the shim did not resize p2.jpg";
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        const std::map<std::string, std::string> files = server.Files();
        EXPECT_TRUE(files.at("p1.jpg") == ReadFile(pictures[0]));
        EXPECT_TRUE(files.at("p3.jpg") == ReadFile(pictures[2]));
        const std::string changed = Escaped(pictures[1] + " changed while it was sent");
        if (std::string(c.resizeAt) == "0") {
            EXPECT_EQ(run.standardError,
                "vornalt: 3 files processed, 1 file not uploaded by FTP (p2.jpg was not sent: " + pictures[1]
                    + " changed before it was sent)" + See());
            EXPECT_EQ(server.Commands().find("STOR p2.jpg"), std::string::npos) << server.Commands();
            EXPECT_EQ(files.at("p2.jpg"), earlier);
            const std::string log = Joined(Log());
            EXPECT_NE(log.find("The upload file changed before it was sent"), std::string::npos) << log;
            EXPECT_EQ(log.find("changed while"), std::string::npos) << log;
            continue;
        }
        const std::regex closing("vornalt: 3 files processed, 1 file not uploaded by FTP \\(p2\\.jpg on the server was cut: "
                                 "at most [0-9,]+ bytes were sent \\("
            + changed + "\\)\\)" + Escaped(See()));
        EXPECT_TRUE(std::regex_match(run.standardError, closing)) << run.standardError;
        const std::map<std::string, std::size_t> said = SaidCut(run.standardError);
        EXPECT_EQ(said.count("p2.jpg"), 1u) << run.standardError;
        if (said.count("p2.jpg") == 0)
            continue;
        if (std::string(c.resizeTo) == "100000") {
            EXPECT_LT(said.at("p2.jpg"), 300000u);
        }
        EXPECT_GE(said.at("p2.jpg"), files.at("p2.jpg").size()) << "fewer bytes said sent than the server holds";
    }
}

// Past the three files the closing line names, the rest are counted by their cause: one emptied
// before its first read changed before it was sent, it was not a file that could not be read.
TEST_F(DeliveryRules, TheFilesCountedPastTheNamedOnesAreToldByTheirCause)
{
    const fs::path refusing = testmain::BuildShim(Root().string(), "refused_open", kRefusedOpenShim);
    const fs::path resizing = testmain::BuildShim(Root().string(), "resizing_reads", kResizingReadsShim);
    ASSERT_FALSE(refusing.empty());
    ASSERT_FALSE(resizing.empty());
    const std::vector<std::string> pictures = Pictures({ "p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg", "p5.jpg" }, 300000);
    UploadServer server(false, Root() / "server", {});
    ASSERT_GT(server.peer.Port(), 0);
    const ProgramResult run = UploadWithShims(pictures, server, { refusing, resizing },
        { { "EACCES_NAME", "p1.jpg,p2.jpg,p3.jpg" }, { "RESIZE_NAME", "p4.jpg" }, { "RESIZE_AT", "0" }, { "RESIZE_TO", "0" },
            { "RESIZE_SKIP", "1" } });
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(fs::file_size(pictures[3]), 0u) << "the shim did not empty p4.jpg";
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    std::string named;
    for (std::size_t i = 0; i < 3; ++i)
        named += "p" + std::to_string(i + 1) + ".jpg was not sent: cannot open " + pictures[i] + ": Permission denied; ";
    EXPECT_EQ(run.standardError,
        "vornalt: 5 files processed, 4 files not uploaded by FTP (" + named + "1 more was not sent: it changed before it was sent)"
            + See());
    const std::map<std::string, std::string> files = server.Files();
    EXPECT_EQ(files.size(), 1u);
    EXPECT_TRUE(files.count("p5.jpg") && files.at("p5.jpg") == ReadFile(pictures[4]));
}

// A picture another program writes while the upload sends it, judged by what it is when its reads
// end: grown and then cut back, saved over in place at its size or larger, grown by a few bytes or
// only given a new last write, it is named as changed while it was sent, with the bytes sent and no
// size they are counted against (the size it began with describes none of what left), and the run
// ends with problems. Replaced by a rename, or given another mode, the file the upload holds open
// is whole as it was and goes up so. pyftpdlib stops reading p2.jpg at each point named until the
// test has changed the file.
TEST_F(DeliveryRules, AFileWrittenWhileItIsSentIsJudgedByWhatItIsWhenItsReadsEnd)
{
    constexpr std::size_t kSize = 20000000;
    struct Case {
        const char* name;
        std::vector<std::size_t> holds; // bytes the server holds at each point
        std::function<void(const fs::path&, std::size_t hold)> change;
        bool uploaded;
        bool mixed = true; // what left mixes the versions: the server holds neither whole
    };
    const auto writeOver = [](const fs::path& file, std::size_t size) {
        // In place, as an editor that saves into the file it opened.
        FILE* out = std::fopen(file.c_str(), "r+b");
        ASSERT_NE(out, nullptr);
        const std::string other(size, 'x');
        ASSERT_EQ(std::fwrite(other.data(), 1, other.size(), out), other.size());
        ASSERT_EQ(std::fclose(out), 0);
    };
    const Case cases[] = {
        { "grown to 50 MB, then cut to 2 MB", { 65536, 24000000 },
            [](const fs::path& file, std::size_t hold) { fs::resize_file(file, hold == 65536 ? 50000000 : 2000000); }, false },
        { "saved over in place", { 65536 }, [&](const fs::path& file, std::size_t) { writeOver(file, kSize); }, false },
        { "saved over in place, larger", { 65536 }, [&](const fs::path& file, std::size_t) { writeOver(file, kSize + 5000000); },
            false },
        { "replaced by a rename", { 65536 },
            [](const fs::path& file, std::size_t) {
                WriteFile(file.string() + ".new", std::string(kSize, 'y'));
                fs::rename(file.string() + ".new", file);
            },
            true },
        { "given another mode", { 65536 },
            [](const fs::path& file, std::size_t) { fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write); },
            true },
        { "grown by 4 bytes", { 65536 },
            [](const fs::path& file, std::size_t) {
                std::ofstream out(file, std::ios::binary | std::ios::app);
                out << "more";
                ASSERT_TRUE(out.flush());
            },
            false, false },
        { "given a new last write alone", { 65536 },
            [](const fs::path& file, std::size_t) { fs::last_write_time(file, fs::file_time_type::clock::now()); }, false,
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        fs::remove_all(m_photos);
        fs::create_directories(m_photos);
        std::vector<std::string> pictures = Pictures({ "p1.jpg" });
        pictures.push_back(Pictures({ "p2.jpg" }, kSize)[0]);
        const std::string sent = ReadFile(pictures[1]);
        // Written long before: a change now has another last write on any file system's clock.
        fs::last_write_time(pictures[1], fs::last_write_time(pictures[1]) - std::chrono::hours(24));
        const fs::path folder = Root() / c.name;
        std::vector<std::string> options;
        for (std::size_t i = 0; i < c.holds.size(); ++i)
            options.insert(options.end(),
                { "--hold-at", "p2.jpg", std::to_string(c.holds[i]), (folder / ("gate" + std::to_string(i))).string() });
        UploadServer server(false, folder, options);
        ASSERT_GT(server.peer.Port(), 0);
        std::vector<std::string> arguments = pictures;
        arguments.insert(arguments.begin(), { "-s", Stack(server.Action()).string(), "-f" });
        const int pid = StartProgram(m_program, arguments, Root());
        ASSERT_GT(pid, 0);
        for (std::size_t i = 0; i < c.holds.size(); ++i) {
            const fs::path gate = folder / ("gate" + std::to_string(i));
            bool reached = true;
            while (!fs::exists(gate.string() + ".reached")) {
                if (fs::exists(m_log) && Has(Log(), "Vornalt Log Closed")) {
                    reached = false;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_TRUE(reached) << "the run ended before the server held " << c.holds[i] << " bytes\n" << Joined(Log());
            c.change(pictures[1], c.holds[i]);
            WriteFile(gate, "go on");
        }
        ProgramResult run = WaitForProgram(pid, Root());
        ASSERT_FALSE(run.timedOut);
        const std::map<std::string, std::string> files = server.Files();
        EXPECT_TRUE(files.at("p1.jpg") == ReadFile(pictures[0]));
        if (c.uploaded) {
            EXPECT_EQ(run.exitCode, 0) << run.standardError;
            EXPECT_EQ(run.standardError, "vornalt: 2 files processed; log in " + m_log.string() + "\n");
            EXPECT_TRUE(files.at("p2.jpg") == sent) << "not the file as the upload began: " << files.at("p2.jpg").size();
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        const std::regex closing("vornalt: 2 files processed, 1 file not uploaded by FTP \\(p2\\.jpg on the server was cut: "
                                 "at most [0-9,]+ bytes were sent \\("
            + Escaped(pictures[1] + " changed while it was sent") + "\\)\\)" + Escaped(See()));
        EXPECT_TRUE(std::regex_match(run.standardError, closing)) << run.standardError;
        const std::map<std::string, std::size_t> said = SaidCut(run.standardError);
        EXPECT_EQ(said.count("p2.jpg"), 1u) << run.standardError;
        if (said.count("p2.jpg") == 1) {
            EXPECT_GE(said.at("p2.jpg"), files.at("p2.jpg").size()) << "fewer bytes said sent than the server holds";
        }
        // What the server holds is a copy of no version of the file: the first bytes are as the upload began.
        EXPECT_TRUE(files.at("p2.jpg").compare(0, 65536, sent, 0, 65536) == 0);
        if (c.mixed) {
            EXPECT_FALSE(files.at("p2.jpg") == ReadFile(pictures[1]));
        }
        const std::vector<std::string> failed = Starting(Log(), "ERROR: FTP: Failed to FTP " + pictures[1] + " ");
        EXPECT_EQ(failed.size(), 1u) << Joined(Log());
        for (const std::string& line : failed)
            EXPECT_TRUE(line.ends_with(" changed while it was sent)")) << line;
    }
}

// One file the server refuses among the collected files: the upload's result stays 0, the run
// counts the file and ends with problems, and the E-Mail after it still goes. The previous
// action's archive refused still fails the upload, and the E-Mail after it is not run. An archive
// sent whose confirmation never comes (the server drops the connection) counts as done: the E-Mail
// goes, and the run names the archive as not confirmed and ends with problems.
TEST_F(DeliveryRules, OneRefusedFileLeavesTheLaterDeliveriesToRun)
{
    const std::vector<std::string> pictures = Pictures({ "p1.jpg", "p2.jpg", "p3.jpg" });
    const fs::path mail = Root() / "smtp";
    fs::create_directories(mail);
    PeerProcess smtp;
    ASSERT_TRUE(smtp.Start({ "/usr/bin/python3", std::string(VORNALT_SOURCE_DIR) + "/components/mail/tests/smtp_peer.py",
        "plain", mail.string() }));
    const std::string email = "<action type=\"builtin_email\"><smtp_host>127.0.0.1</smtp_host><smtp_port>"
        + std::to_string(smtp.Port()) + "</smtp_port><from_address>vornalt@example.test</from_address>"
        + "<recipients>ann@example.test</recipients></action>";
    const fs::path zip = Root() / "all.zip";
    const std::string zipAll = "<action type=\"builtin_zipall\"><zippath>" + zip.string() + "</zippath></action>";
    struct Case {
        const char* name;
        std::vector<std::string> rule;
        bool archive;
        std::string closing;
        bool mailed;
    };
    const Case cases[] = {
        { "one picture refused", { "--refuse", "p2.jpg" }, false,
            "vornalt: 3 files processed, 1 file not uploaded by FTP" + See(), true },
        { "the archive refused", { "--refuse", "all.zip" }, true,
            "vornalt: post-processing failed: FTP (FTP error occurred: 550 all.zip: not accepted here. (uploading " + zip.string()
                + " to 127.0.0.1)); E-Mail not run" + See(),
            false },
        { "the archive not confirmed", { "--drop-confirm", "all.zip" }, true,
            "vornalt: 3 files processed, 1 file not confirmed by the FTP server (all.zip may be incomplete on the server: "
            "the server did not confirm it)" + See(),
            true },
    };
    int messages = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        UploadServer server(false, Root() / c.name, c.rule);
        ASSERT_GT(server.peer.Port(), 0);
        std::vector<std::string> arguments = pictures;
        arguments.insert(arguments.begin(), { "-s", Stack((c.archive ? zipAll : "") + server.Action() + email).string(), "-f" });
        ProgramResult run = Vornalt(arguments);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        EXPECT_EQ(run.standardError, c.closing);
        if (c.rule[0] == "--drop-confirm") {
            EXPECT_TRUE(server.Files().at("all.zip") == ReadFile(zip)) << "sent whole, though not confirmed";
            // Done, not failed: its line says what it is.
            const std::vector<std::string> sent
                = Starting(Log(), "ERROR: FTP: Sent " + zip.string() + " to 127.0.0.1, not confirmed by the server because: ");
            ASSERT_EQ(sent.size(), 1u) << Joined(Log());
            EXPECT_NE(sent[0].find("; all.zip may be incomplete on the server: the server did not confirm it"), std::string::npos)
                << sent[0];
            EXPECT_TRUE(Starting(Log(), "ERROR: FTP: Failed to FTP ").empty()) << Joined(Log());
        }
        messages += c.mailed ? 1 : 0;
        EXPECT_EQ(fs::exists(mail / ("msg-" + std::to_string(messages) + ".eml")), c.mailed || messages > 0);
        EXPECT_FALSE(fs::exists(mail / ("msg-" + std::to_string(messages + 1) + ".eml")));
        if (!c.archive) {
            EXPECT_EQ(AttachmentNames(mail / "msg-1.eml"), (std::vector<std::string> { "p1.jpg", "p2.jpg", "p3.jpg" }));
            EXPECT_EQ(server.Files().size(), 2u);
            const std::vector<std::string> refused = Starting(Log(), "ERROR: FTP: Failed to FTP " + pictures[1] + " to 127.0.0.1 because: ");
            ASSERT_EQ(refused.size(), 1u) << Joined(Log());
            EXPECT_NE(refused[0].find("550 p2.jpg: not accepted here."), std::string::npos) << refused[0];
            EXPECT_TRUE(Has(Log(), "MESSAGE: Finished Post Processing")) << Joined(Log());
        }
    }
}

// A stop while the E-Mail sends, after a delivery that left files out: FTP's server refused both
// pictures, or Zip All could not read one. The mail server holds its answer until the signal was
// sent. The closing line names the message as delivered all the same, so that a run again does not
// send it twice, and what the delivery before it left out, as the line of a run that was not
// stopped does.
TEST_F(DeliveryRules, AStopDuringTheMessageStillNamesWhatTheDeliveryBeforeItLeftOut)
{
    const fs::path mail = Root() / "smtp";
    fs::create_directories(mail);
    PeerProcess smtp;
    ASSERT_TRUE(smtp.Start({ "/usr/bin/python3", std::string(VORNALT_SOURCE_DIR) + "/components/mail/tests/smtp_peer.py",
        "holdqueued", mail.string() }));
    const std::string email = "<action type=\"builtin_email\"><smtp_host>127.0.0.1</smtp_host><smtp_port>"
        + std::to_string(smtp.Port()) + "</smtp_port><from_address>vornalt@example.test</from_address>"
        + "<recipients>ann@example.test</recipients></action>";
    UploadServer server(false, Root() / "server", { "--refuse-uploads" });
    ASSERT_GT(server.peer.Port(), 0);
    const fs::path zip = Root() / "all.zip";
    const std::string gone = (m_photos / "gone.jpg").string();
    fs::create_symlink(Root() / "nowhere.jpg", gone);
    const std::vector<std::string> pictures = Pictures({ "p1.jpg", "p2.jpg" });
    struct Case {
        const char* name;
        std::string before; // the delivery before the E-Mail
        std::vector<std::string> files;
        std::string leftOut; // in the closing line
        std::vector<std::string> attached;
    };
    const Case cases[] = {
        { "FTP refused both", server.Action(), pictures, "2 files not uploaded by FTP", { "p1.jpg", "p2.jpg" } },
        { "Zip All without one", "<action type=\"builtin_zipall\"><zippath>" + zip.string() + "</zippath></action>",
            { pictures[0], gone, pictures[1] }, "1 file left out of Zip", { "all.zip" } },
    };
    int messages = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        fs::remove(mail / "release");
        std::vector<std::string> arguments = c.files;
        arguments.insert(arguments.begin(), { "-s", Stack(c.before + email).string(), "-f" });
        const fs::path message = mail / ("msg-" + std::to_string(++messages) + ".eml");
        const int pid = StartProgram(m_program, arguments, Root());
        ASSERT_GT(pid, 0);
        // The whole message is with the server, which has not answered it yet.
        while (!fs::exists(message)) {
            if (fs::exists(m_log) && Has(Log(), "Vornalt Log Closed")) {
                ADD_FAILURE() << "the run ended first\n" << Joined(Log());
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        WriteFile(mail / "release", "");
        ProgramResult run = WaitForProgram(pid, Root());
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.standardError;
        const std::string count = std::to_string(c.files.size());
        EXPECT_EQ(run.standardError, "vornalt: interrupted by SIGTERM after " + count + " of " + count
                + " files; E-Mail was delivered all the same; " + c.leftOut + See());
        EXPECT_EQ(AttachmentNames(message), c.attached);
        EXPECT_TRUE(server.Files().empty());
    }
}

// A stop during an upload that had a file refused before it: the stop's words count every file
// not uploaded, the refused one too, and the closing line says so once, with no count of files
// left out beside it.
TEST_F(DeliveryRules, AStopDuringAnUploadAfterARefusalCountsTheRefusedFileOnce)
{
    const std::vector<std::string> pictures = Pictures({ "p1.jpg", "p2.jpg", "p3.jpg" }, 1000000);
    const fs::path gate = Root() / "server" / "gate";
    UploadServer server(false, Root() / "server",
        { "--refuse", "p1.jpg", "--hold-at", "p2.jpg", "65536", gate.string() });
    ASSERT_GT(server.peer.Port(), 0);
    std::vector<std::string> arguments = pictures;
    arguments.insert(arguments.begin(), { "-s", Stack(server.Action()).string(), "-f" });
    ProgramResult run = StopWhen(arguments, [&] { return fs::exists(gate.string() + ".reached"); });
    WriteFile(gate, "go on");
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.standardError;
    const std::regex closing("vornalt: interrupted by SIGTERM after 3 of 3 files; FTP \\(User cancelled operation: 3 of 3 files "
                             "were not uploaded; p2\\.jpg on the server was cut: at most [0-9,]+ of 1,000,000 bytes were "
                             "sent\\); see .*\n");
    EXPECT_TRUE(std::regex_match(run.standardError, closing)) << run.standardError;
    EXPECT_EQ(Starting(Log(), "ERROR: FTP: Failed to FTP " + pictures[0] + " to 127.0.0.1 because: ").size(), 1u)
        << Joined(Log());
}

// A server whose 226 for the first of three pictures comes 80 s late, after the program gave it up
// (the idle time-out of a minute and the owed answer's 5 s), and which refuses the second after its
// data: the first is named as not confirmed, the connection ends with the reply given up, and the
// two after it are not uploaded, each named, at once; the log says the reply was given up. Before,
// the late 226 was read as the next command's reply, and the second picture's "150" as its final
// one: it counted as uploaded while the server refused it. A 226 that begins 63 s after the data,
// within the owed wait, and runs on past 4 MB, ends the connection as too long: the log says "FTP
// reply too long." and no reply given up. Before, the owed wait read through a log that kept
// nothing, and neither line was in the log.
TEST_F(DeliveryRules, AReplyGivenUpEndsTheUploadAndTheFilesAfterItAreNamed)
{
    const std::vector<std::string> pictures = Pictures({ "p1.jpg", "p2.jpg", "p3.jpg" });
    const std::string flood = R"(, "drip": {"after": "STOR", "line": ")" + std::string(1000, 'x')
        + R"(\r\n", "every": 0, "count": 5000})";
    struct Case {
        const char* name;
        std::string rest; // of the script
        std::string why;
        std::string logged;
    } cases[] = {
        { "not in time", R"("late": 80, "finals": ["226 done\r\n", "451 Failure writing to local file.\r\n"])",
            "no working connection: it was closed here when a reply of the server did not come in time",
            "A reply was given up: the connection is closed, as the next command would take it for its own." },
        { "too long", R"("late": 63, "finals": ["226-wait\r\n"])" + flood,
            "no working connection: it was closed here when a reply of the server was too long", "FTP reply too long." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        const fs::path script = Root() / (std::string(c.name) + ".json");
        WriteFile(script, R"({"replies": {"USER": ["230 in\r\n"], "STOR": ["150 go\r\n"], "FEAT": ["211 none\r\n"],
            "CWD": ["250 ok\r\n"], "SYST": ["215 UNIX Type: L8\r\n"]}, )" + c.rest + "}");
        PeerProcess peer;
        ASSERT_TRUE(peer.Start({ "/usr/bin/python3", std::string(VORNALT_SOURCE_DIR) + "/components/net/tests/ftp_script_peer.py",
            script.string() }));
        const std::string action = "<action type=\"builtin_ftp\"><ftphost>127.0.0.1</ftphost><ftpport>" + std::to_string(peer.Port())
            + "</ftpport><username>uploader</username><kPropPassword>secret</kPropPassword><passiveftp>0</passiveftp>"
              "<destinationdir>/up</destinationdir></action>";
        std::vector<std::string> arguments = pictures;
        arguments.insert(arguments.begin(), { "-s", Stack(action).string(), "-f" });
        ProgramResult run = Vornalt(arguments);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        EXPECT_EQ(run.standardError,
            "vornalt: 3 files processed, 2 files not uploaded by FTP, 1 file not confirmed by the FTP server (p1.jpg may be "
            "incomplete on the server: the server did not confirm it; 2 were not sent: " + c.why + ")"
                + See());
        const std::vector<std::string> log = Log();
        for (const std::string& picture : { pictures[1], pictures[2] })
            EXPECT_TRUE(Has(log, "ERROR: FTP: Failed to FTP " + picture + " to 127.0.0.1 because: " + c.why)) << Joined(log);
        // The first picture's line tells how its connection ended, as the read that ended it logged it.
        const std::vector<std::string> sent = Starting(log, "ERROR: FTP: Sent " + pictures[0] + " to 127.0.0.1, not confirmed");
        ASSERT_EQ(sent.size(), 1u) << Joined(log);
        EXPECT_NE(sent[0].find(c.logged), std::string::npos) << sent[0];
        if (c.logged.find("given up") == std::string::npos) {
            EXPECT_EQ(Joined(log).find("given up"), std::string::npos) << Joined(log);
        }
        const std::string commands = ReadFile(script.string() + ".log");
        EXPECT_EQ(UploadServer::Count(commands, "STOR "), 1) << commands;
        // Nothing more was sent after the first file's transfer, its NOOP neither.
        EXPECT_EQ(commands.find("NOOP", commands.find("STOR p1.jpg")), std::string::npos) << commands;
    }
}

// A server whose 226 for the first of three pictures comes 63 s after its data: past the idle
// time-out of a minute, within the owed answer's 5 s after it. The answer is the first picture's,
// and the two after it go on the same connection: all three are uploaded and confirmed. Before,
// the connection ended at the minute, the first picture was named as not confirmed and the two
// after it as not sent.
TEST_F(DeliveryRules, AFinalReplyThatComesWithinTheOwedWaitConfirmsItsFile)
{
    EachOfThreeIsUploaded(R"({"replies": {"USER": ["230 in\r\n"], "FEAT": ["211 none\r\n"], "CWD": ["250 ok\r\n"],
        "SYST": ["215 UNIX Type: L8\r\n"], "STOR": ["150 go\r\n"]}, "late": 63})");
}

// In active mode, a server whose answer to the second STOR begins ("150-working on it"), pauses
// 5 s past the 2 s look for an early reply while its data connection is awaited, then ends and
// connects: the reply is read on, and all three pictures arrive whole. Before, the look was taken
// for a reply given up: the connection ended, the second picture was named cut at 0 bytes and the
// third not sent.
TEST_F(DeliveryRules, AReplyThatPausesWhileTheDataConnectionIsAwaitedIsReadOn)
{
    EachOfThreeIsUploaded(R"({"replies": {"USER": ["230 in\r\n"], "FEAT": ["211 none\r\n"], "CWD": ["250 ok\r\n"],
        "SYST": ["215 UNIX Type: L8\r\n"],
        "STOR": ["150 go\r\n", "150-working on it\r\n{pause 5}150 Opening data connection\r\n", "150 go\r\n"]}})");
}

// In active mode, a reply that comes while the data connection is awaited, past the look for an
// early reply, is read as the reply it is, and the session stays in step: a server whose 150 for
// the second of three pictures comes 6 s after its STOR, and connects after it, gets all three
// whole; one that answers that STOR 425 then, in place of the 150 or after it, leaves the second
// picture not uploaded in its own words, nothing of it sent, and the first and third arrive whole.
// Before, the 425 went unread while the client waited out its idle time-out of a minute for a
// data connection that could not come, and the next command took it for its own reply.
TEST_F(DeliveryRules, AReplyWhileTheActiveDataConnectionIsAwaitedIsReadAsAReply)
{
    const std::vector<std::string> names { "p1.jpg", "p2.jpg", "p3.jpg" };
    const std::string refusal = "425 Can't open data connection.";
    struct Case {
        const char* name;
        std::string second; // the peer's reply to the second STOR
        bool refused;
    } cases[] = {
        { "a 150 that comes late", R"({pause 6}150 go\r\n)", false },
        { "a 425 in place of the 150", R"({pause 6})" + refusal + R"(\r\n)", true },
        { "a 425 after the 150", R"(150 go\r\n{pause 6})" + refusal + R"(\r\n)", true },
    };
    int scripts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        std::vector<std::string> arguments;
        for (const std::string& name : names) {
            WriteFile(m_photos / name, "the bytes of " + name);
            arguments.push_back((m_photos / name).string());
        }
        ScriptedServer server(Root() / ("late-" + std::to_string(++scripts) + ".json"),
            R"({"replies": {"USER": ["230 in\r\n"], "FEAT": ["211 none\r\n"], "CWD": ["250 ok\r\n"],
            "SYST": ["215 UNIX Type: L8\r\n"], "STOR": ["150 go\r\n", ")" + c.second + R"(", "150 go\r\n"]}})");
        ASSERT_GT(server.peer.Port(), 0);
        arguments.insert(arguments.begin(), { "-s", Stack(server.Action(false)).string(), "-f" });
        ProgramResult run = Vornalt(arguments);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, c.refused ? 1 : 0) << run.standardError;
        EXPECT_EQ(run.standardError,
            c.refused ? "vornalt: 3 files processed, 1 file not uploaded by FTP" + See()
                      : "vornalt: 3 files processed; log in " + m_log.string() + "\n");
        const std::vector<std::string> named = Starting(Log(), "ERROR: FTP: Failed to FTP ");
        if (c.refused) {
            ASSERT_EQ(named.size(), 1u) << Joined(Log());
            EXPECT_EQ(named[0].rfind("ERROR: FTP: Failed to FTP " + (m_photos / "p2.jpg").string() + " to 127.0.0.1 because: ", 0),
                0u) << named[0];
            EXPECT_NE(named[0].find(refusal), std::string::npos) << named[0];
            EXPECT_EQ(named[0].find("on the server"), std::string::npos) << "refused before any byte: " << named[0];
        } else {
            EXPECT_EQ(named, std::vector<std::string> {}) << Joined(Log());
        }
        // The peer logs an upload's bytes after its STOR.
        const std::string commands = server.Commands();
        EXPECT_EQ(UploadServer::Count(commands, "STOR "), 3) << commands;
        for (const std::string& name : names) {
            const bool sent = !(c.refused && name == "p2.jpg");
            EXPECT_EQ(commands.find("STOR " + name + "\nDATA the bytes of " + name + "\n") != std::string::npos, sent)
                << name << "\n" << commands;
        }
        EXPECT_EQ(UploadServer::Count(commands, "DATA "), c.refused ? 2 : 3) << commands;
    }
}

// A server that leaves the check before each file (NOOP) unanswered: a stop (SIGTERM) during that
// wait ends the run at once, both pictures named as not uploaded and neither sent. Before, the wait
// heard no stop and held the run for the idle time-out of a minute.
TEST_F(DeliveryRules, AStopDuringTheCheckBeforeAFileEndsTheRun)
{
    const std::vector<std::string> pictures = Pictures({ "p1.jpg", "p2.jpg" });
    ScriptedServer server(Root() / "peer.json", R"({"replies": {"USER": ["230 in\r\n"], "FEAT": ["211 none\r\n"],
        "CWD": ["250 ok\r\n"], "SYST": ["215 UNIX Type: L8\r\n"], "NOOP": [""]}})");
    ASSERT_GT(server.peer.Port(), 0);
    std::vector<std::string> arguments = pictures;
    arguments.insert(arguments.begin(), { "-s", Stack(server.Action(true)).string(), "-f" });
    // Far below the minute the wait held the stop before.
    ProgramResult run = StopWhen(arguments, [&] { return server.Commands().find("NOOP") != std::string::npos; },
        std::chrono::seconds(20));
    ASSERT_FALSE(run.timedOut) << "the stop was not heard while the check's answer was awaited";
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.standardError;
    EXPECT_EQ(run.standardError,
        "vornalt: interrupted by SIGTERM after 2 of 2 files; FTP (User cancelled operation: 2 of 2 files were not uploaded)"
            + See());
    const std::vector<std::string> log = Log();
    EXPECT_TRUE(Has(log, "ERROR: FTP: Failed to FTP " + pictures[0] + " to 127.0.0.1 because: the upload was stopped by the user"))
        << Joined(log);
    EXPECT_EQ(server.Commands().find("STOR"), std::string::npos) << server.Commands();
}

// A connection lost at the first picture's PASV is told by what ended it on the lines of the files
// it kept from being sent: the server's reset, a reply too long (over 4 MB at once), the server's
// close (its words kept), with or without its 221 first. Each file is among those not uploaded,
// whatever the words, and the log tells no reply given up. The first picture, whose step met that
// end, is counted with the two after it under that one cause. Before, a reset and a reply too long
// both read as a reply that did not come in time, and the log told a reply given up for each of the
// three; the first picture was counted without a cause ("3 files not uploaded by FTP (2 were not
// sent: ...)"), and after a 221 it was told by a malformed PASV reply.
TEST_F(DeliveryRules, AConnectionLostIsToldByWhatEndedIt)
{
    const std::vector<std::string> pictures = Pictures({ "p1.jpg", "p2.jpg", "p3.jpg" });
    const std::string flood = R"("drip": {"after": "PASV", "line": ")" + std::string(1000, 'x') + R"(\r\n", "every": 0, "count": 5000})";
    struct Case {
        const char* name;
        std::string pasv; // PASV's reply
        std::string rest; // of the script
        std::string why;
        const char* endedHere; // the log's line of the read that ended the connection here, or none
    } cases[] = {
        { "reset", "RESET", "", "no working connection: the server reset it", nullptr },
        { "too long", "227-wait\\r\\n", ", " + flood, "no working connection: it was closed here when a reply of the server was too long",
            "FTP reply too long." },
        { "closed", "CLOSE", "", "the connection to the server is closed", nullptr },
        { "closed after 221", "221 Goodbye.\\r\\n{close}", "", "the connection to the server is closed", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        ScriptedServer server(Root() / (std::string(c.name) + ".json"),
            R"({"replies": {"USER": ["230 in\r\n"], "FEAT": ["211 none\r\n"], "CWD": ["250 ok\r\n"],
            "SYST": ["215 UNIX Type: L8\r\n"], "PASV": [")" + c.pasv + R"("]})" + c.rest + "}");
        ASSERT_GT(server.peer.Port(), 0);
        std::vector<std::string> arguments = pictures;
        arguments.insert(arguments.begin(), { "-s", Stack(server.Action(true)).string(), "-f" });
        ProgramResult run = Vornalt(arguments);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        EXPECT_EQ(run.standardError, "vornalt: 3 files processed, 3 files not uploaded by FTP (3 were not sent: " + c.why + ")" + See());
        const std::vector<std::string> log = Log();
        for (const std::string& picture : { pictures[1], pictures[2] })
            EXPECT_TRUE(Has(log, "ERROR: FTP: Failed to FTP " + picture + " to 127.0.0.1 because: " + c.why)) << Joined(log);
        // No reply was given up: the server ended the connection, or its reply was too long.
        EXPECT_EQ(Joined(log).find("given up"), std::string::npos) << Joined(log);
        if (c.endedHere) {
            EXPECT_NE(Joined(log).find(c.endedHere), std::string::npos) << Joined(log);
        }
        EXPECT_EQ(server.Commands().find("STOR"), std::string::npos) << server.Commands();
    }
}

// A gallery's folder uploaded as a tree, whose first file's 226 comes 80 s late (past the idle
// time-out of a minute and the owed wait after it): the tree's upload fails at its next step with
// the cause of the lost connection, after the words of the file whose reply was given up, and
// counts the files it did not send (every one but the first). Before, "FTP error occurred: Not
// connected to the FTP server." named no cause, and no count was given.
TEST_F(DeliveryRules, ATreeThatFindsItsConnectionEndedSaysWhatEndedIt)
{
    const std::string gallerySteps = GallerySteps();
    const fs::path gallery = Root() / "gallery";
    ScriptedServer server(Root() / "peer.json", R"({"replies": {"USER": ["230 in\r\n"], "FEAT": ["211 none\r\n"],
        "CWD": ["250 ok\r\n"], "SYST": ["215 UNIX Type: L8\r\n"], "PWD": ["257 \"/up\"\r\n"], "MKD": ["257 made\r\n"],
        "STOR": ["150 go\r\n"]}, "late": 80})");
    ASSERT_GT(server.peer.Port(), 0);
    const fs::path stack = Stack(gallerySteps + server.Action(false));
    ProgramResult run = Vornalt({ "-s", stack.string(), "-d", m_photos.string() });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    const std::regex closing("vornalt: post-processing failed: FTP \\(FTP error occurred: no working connection: it was "
                             "closed here when a reply of the server did not come in time \\(uploading [^;]*\\); [^ ]+ may be "
                             "incomplete on the server: the server did not confirm it; the upload of the folder stopped "
                             "there: ([0-9]+) of its files were not sent\\); see .*\n");
    std::smatch said;
    ASSERT_TRUE(std::regex_match(run.standardError, said, closing)) << run.standardError;
    EXPECT_EQ(std::stoi(said[1]), GalleryFiles(gallery).all - 1) << run.standardError;
    EXPECT_EQ(UploadServer::Count(server.Commands(), "STOR "), 1) << server.Commands();
}

// A gallery's tree stops at its first failed step, as it always has (the folders right below a file
// it stopped at are still made); the closing line says what stopped it and counts the files it did
// not send. Its first file cannot be read (reads fail from the first byte): that file is named
// with its reason, and every file of the tree is counted as not sent (pyftpdlib holds the three
// folders and no file). The server closes the connection at the first folder the tree makes, or
// the last file of the tree's top folder has its 226 given up (80 s late) so that no folder is
// made: the words are what ended the connection, the folders' files are counted, and the folder is
// told as not made for the lost connection. Before, the first named the unreadable file alone and
// nothing of the others; the second and third read "The folder /up/art could not be made (Failed
// to read FTP response line.) nor entered: Failed to send CWD command" and "... could not be made
// (Not connected to the FTP server.) nor entered: ...", the cause of the lost connection unsaid.
TEST_F(DeliveryRules, ATreeThatStopsSaysWhereAndCountsTheFilesItDidNotSend)
{
    const std::string gallerySteps = GallerySteps();
    const fs::path gallery = Root() / "gallery";
    const std::string uploading = "\\(uploading " + Escaped(gallery.string()) + "/ to 127\\.0\\.0\\.1\\)";
    auto stoppedThere = [](int count) {
        return "; the upload of the folder stopped there: " + std::to_string(count) + " of its files were not sent\\)";
    };
    {
        SCOPED_TRACE("its first file cannot be read");
        // The gallery as this theme makes it, to know its first file; with a folder of the user's
        // in it, beside a killed run's temporary, which is no file of the tree and not counted.
        ProgramResult made = Vornalt({ "-s", Stack(gallerySteps).string(), "-d", m_photos.string() });
        ASSERT_EQ(made.exitCode, 0) << made.standardError;
        fs::create_directories(gallery / "extra");
        WriteFile(gallery / "extra" / "mine.txt", "the user's");
        WriteFile(gallery / "extra" / ".old.jpg.vornalt-k3x9q2mz.tmp", "cut");
        GalleryTree tree = GalleryFiles(gallery);
        --tree.all;
        ASSERT_FALSE(tree.top.empty());
        const fs::path shim = testmain::BuildFailingReadsShim(Root().string());
        ASSERT_FALSE(shim.empty());
        fs::remove(m_log);
        UploadServer server(false, Root() / "server", {});
        ASSERT_GT(server.peer.Port(), 0);
        ProgramResult run;
        {
            PreloadedShim preload(shim);
            ChildVariable name("EIO_NAME", tree.top.front());
            run = Vornalt({ "-s", Stack(gallerySteps + server.Action()).string(), "-d", m_photos.string() });
        }
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        const std::string cause = Escaped("cannot read " + (gallery / tree.top.front()).string() + ": Input/output error");
        EXPECT_TRUE(std::regex_match(run.standardError,
            std::regex("vornalt: post-processing failed: FTP \\(FTP error occurred: " + cause + "\\. " + uploading + "; /up/"
                + Escaped(tree.top.front()) + " was not sent: " + cause + stoppedThere(tree.all) + "; see .*\n")))
            << run.standardError;
        fs::remove_all(gallery / "extra");
        // The folders below the top one were made; no file went.
        std::vector<std::string> held;
        for (const auto& entry : fs::recursive_directory_iterator(server.Up()))
            held.push_back(fs::relative(entry.path(), server.Up()).string() + (entry.is_directory() ? "/" : ""));
        std::sort(held.begin(), held.end());
        EXPECT_EQ(held, tree.folders);
    }
    struct Case {
        const char* name;
        std::string rest; // of the peer's script
        std::string why;
        std::string unconfirmed; // the file named before the count, if any
        int mkd; // MKD commands the server got
    };
    const GalleryTree tree = GalleryFiles(gallery);
    const Case cases[] = {
        { "a close at the first folder made", R"("MKD": ["CLOSE"]})", "the connection to the server is closed", "", 1 },
        { "the last top file's reply given up",
            R"("MKD": ["257 made\r\n"]}, "late": 80, "late_upload": )" + std::to_string(tree.top.size()),
            "no working connection: it was closed here when a reply of the server did not come in time",
            "/up/" + tree.top.back() + " may be incomplete on the server: the server did not confirm it", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        ScriptedServer server(Root() / (std::string(c.name) + ".json"), R"({"replies": {"USER": ["230 in\r\n"],
            "FEAT": ["211 none\r\n"], "CWD": ["250 ok\r\n"], "SYST": ["215 UNIX Type: L8\r\n"], "PWD": ["257 \"/up\"\r\n"],
            "STOR": ["150 go\r\n"], )" + c.rest + "}");
        ASSERT_GT(server.peer.Port(), 0);
        ProgramResult run = Vornalt({ "-s", Stack(gallerySteps + server.Action(false)).string(), "-d", m_photos.string() });
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        EXPECT_TRUE(std::regex_match(run.standardError,
            std::regex("vornalt: post-processing failed: FTP \\(FTP error occurred: " + Escaped(c.why) + " " + uploading
                + (c.unconfirmed.empty() ? "" : "; " + Escaped(c.unconfirmed)) + stoppedThere(tree.all - int(tree.top.size()))
                + "; see .*\n")))
            << run.standardError;
        const std::string commands = server.Commands();
        EXPECT_EQ(UploadServer::Count(commands, "STOR "), long(tree.top.size())) << commands;
        EXPECT_EQ(UploadServer::Count(commands, "MKD "), c.mkd) << commands;
        const std::string log = Joined(Log());
        EXPECT_NE(log.find("The folder /up/" + tree.folders.front().substr(0, tree.folders.front().size() - 1)
                      + " could not be made nor entered: Not connected to the FTP server."),
            std::string::npos)
            << log;
    }
}

// What a folder holds, each path relative to it, folders with a closing '/', sorted.
std::vector<std::string> Held(const fs::path& folder)
{
    std::vector<std::string> held;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        held.push_back(fs::relative(entry.path(), folder).string() + (entry.is_directory() ? "/" : ""));
    std::sort(held.begin(), held.end());
    return held;
}

// A gallery folder holding a folder of the user's whose listing fails: for want of permission (its
// names unreadable, or readable while it cannot be searched), or part-way with a read error (as
// over a dropped network mount; a shim preloaded into the program fails it after two of its five
// files). The tree's upload stops at that folder and names it with
// why, counts the files after it in its walk, and the run fails; the server, pyftpdlib or vsftpd,
// holds the files walked before it, the folders made, and nothing of it or after it. Where the
// tree stops before it (its first file cannot be read), the count names the folder it could not
// list instead of counting it short. Before, the folder went up without the files it could not
// list and the run ended 0 ("1 file processed"), and a stopped tree's count held the two files
// listed before the error as if they were all; a folder that could not be searched was named by
// its first file ("cannot read .../extra/a.txt").
TEST_F(DeliveryRules, ATreeStopsAtAFolderItCannotListAndNamesIt)
{
    const std::string gallerySteps = GallerySteps();
    const fs::path gallery = Root() / "gallery";
    ASSERT_EQ(Vornalt({ "-s", Stack(gallerySteps).string(), "-d", m_photos.string() }).exitCode, 0);
    const GalleryTree made = GalleryFiles(gallery);
    const fs::path extra = gallery / "extra";
    fs::create_directories(extra);
    for (const char* name : { "a.txt", "b.txt", "c.txt", "d.txt", "e.txt" })
        WriteFile(extra / name, name);
    // The walk takes the top folder's files, then its folders in order: art/, extra/, images/, ...
    ASSERT_EQ(made.folders.front(), "art/");
    std::vector<std::string> art;
    int after = 0;
    for (const auto& entry : fs::recursive_directory_iterator(gallery)) {
        const std::string relative = fs::relative(entry.path(), gallery).string();
        if (entry.is_regular_file() && relative.rfind("art/", 0) == 0)
            art.push_back(relative);
        else if (entry.is_regular_file() && relative.find('/') != std::string::npos && relative > "extra0")
            ++after;
    }
    const fs::path listing = testmain::BuildFailingListingShim(Root().string());
    const fs::path reads = testmain::BuildFailingReadsShim(Root().string());
    ASSERT_FALSE(listing.empty());
    ASSERT_FALSE(reads.empty());
    const std::string uploading = " \\(uploading " + Escaped(gallery.string()) + "/ to 127\\.0\\.0\\.1\\)";
    const std::string first = (gallery / made.top.front()).string();
    struct Case {
        const char* name;
        bool vsftpd;
        bool locked; // extra/ is of `mode`; else its listing breaks off after two files
        bool firstUnread; // the tree's first file cannot be read
        std::string closing; // the closing line's reason, after "FTP error occurred: "
        fs::perms mode = fs::perms::none;
    };
    const std::string ioError = "Input/output error";
    const std::string unlistable = "cannot list " + Escaped(extra.string()) + ": ";
    const std::string stopped = "; the upload of the folder stopped there: " + std::to_string(after) + " of its files were not sent";
    const Case cases[] = {
        { "no permission, pyftpdlib", false, true, false, unlistable + "Permission denied\\." + uploading + stopped },
        { "no permission, vsftpd", true, true, false, unlistable + "Permission denied\\." + uploading + stopped },
        // Its names can be read, it cannot be searched: no folder of files it cannot open.
        { "no search right, pyftpdlib", false, true, false, unlistable + "Permission denied\\." + uploading + stopped,
            fs::perms(0644) },
        { "a read error part-way, pyftpdlib", false, false, false, unlistable + ioError + "\\." + uploading + stopped },
        { "a read error part-way, vsftpd", true, false, false, unlistable + ioError + "\\." + uploading + stopped },
        { "stopped before it at its first file", false, false, true,
            Escaped("cannot read " + first + ": " + ioError) + "\\." + uploading + "; /up/" + Escaped(made.top.front())
                + " was not sent: " + Escaped("cannot read " + first + ": " + ioError)
                + "; the upload of the folder stopped there: " + std::to_string(made.all) + " of its files were not sent, "
                + "nor those in " + Escaped(extra.string()) + ", as it could not be listed \\(" + ioError + "\\)" },
    };
    int serverNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        UploadServer server(c.vsftpd, Root() / ("server-" + std::to_string(++serverNumber)), {});
        ASSERT_GT(server.peer.Port(), 0);
        const fs::path stack = Stack(gallerySteps + server.Action());
        ProgramResult run;
        if (c.locked) {
            fs::permissions(extra, c.mode);
            ProgramSetting heed;
            heed.heedPermissions = true;
            run = Vornalt({ "-s", stack.string(), "-d", m_photos.string() }, heed);
            fs::permissions(extra, fs::perms::owner_all);
            if (run.exitCode == kNoPermissionChecks)
                GTEST_SKIP() << "root here cannot give up its power over file permissions";
        } else {
            PreloadedShim preload(c.firstUnread ? listing.string() + ":" + reads.string() : listing.string());
            ChildVariable folder("EIO_FOLDER", "extra");
            ChildVariable listed("EIO_LISTED", "2");
            std::optional<ChildVariable> name;
            if (c.firstUnread)
                name.emplace("EIO_NAME", made.top.front());
            run = Vornalt({ "-s", stack.string(), "-d", m_photos.string() });
        }
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        EXPECT_TRUE(std::regex_match(run.standardError,
            std::regex("vornalt: post-processing failed: FTP \\(FTP error occurred: " + c.closing + "\\)" + Escaped(See()))))
            << run.standardError;
        // The folders below the top one were made; of the files, those walked before extra/.
        std::vector<std::string> held = made.folders;
        held.push_back("extra/");
        if (!c.firstUnread) {
            held.insert(held.end(), made.top.begin(), made.top.end());
            held.insert(held.end(), art.begin(), art.end());
        }
        std::sort(held.begin(), held.end());
        EXPECT_EQ(Held(server.Up()), held);
    }
}

// A gallery folder holding, beside its pictures, another file system whose disk is gone (an XFS
// shut down, as a pulled USB disk leaves it): the mount point is an entry of its own matter, not a
// fault of the folder. E-Mail and Zip All leave it out and send the rest, the folder's pictures
// too, and the run ends 0; the FTP tree, whose listing types it a folder, enters it and stops
// there naming the mount, as it always did. A look failing so at a plain entry still fails its
// folder (above).
TEST_F(DeliveryRules, ADeadFileSystemMountedInAGalleryFolderIsNoFaultOfTheFolder)
{
    const std::string gallerySteps = GallerySteps();
    const fs::path gallery = Root() / "gallery";
    ASSERT_EQ(Vornalt({ "-s", Stack(gallerySteps).string(), "-d", m_photos.string() }).exitCode, 0);
    const fs::path images = gallery / "images";
    ASSERT_TRUE(fs::is_directory(images));
    fs::create_directories(images / "nas");
    std::vector<std::string> files; // of the gallery, relative to it
    for (const auto& entry : fs::recursive_directory_iterator(gallery))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), gallery).string());
    std::sort(files.begin(), files.end());
    DeadMount dead(Root() / "nas.img", images / "nas");
    if (!dead.Why().empty())
        GTEST_SKIP() << dead.Why();

    const fs::path mail = Root() / "smtp";
    fs::create_directories(mail);
    PeerProcess smtp;
    ASSERT_TRUE(smtp.Start({ "/usr/bin/python3", std::string(VORNALT_SOURCE_DIR) + "/components/mail/tests/smtp_peer.py",
        "plain", mail.string() }));
    const std::string email = "<action type=\"builtin_email\"><smtp_host>127.0.0.1</smtp_host><smtp_port>"
        + std::to_string(smtp.Port()) + "</smtp_port><from_address>vornalt@example.test</from_address>"
        + "<recipients>ann@example.test</recipients></action>";
    const fs::path zip = Root() / "all.zip";
    const std::string zipAll = "<action type=\"builtin_zipall\"><zippath>" + zip.string() + "</zippath></action>";
    UploadServer server(false, Root() / "server", {});
    ASSERT_GT(server.peer.Port(), 0);
    for (const std::string& delivery : { email, zipAll }) {
        SCOPED_TRACE(delivery);
        fs::remove(m_log);
        ProgramResult run = Vornalt({ "-s", Stack(gallerySteps + delivery).string(), "-d", m_photos.string() });
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_EQ(run.standardError, "vornalt: 1 file processed; log in " + m_log.string() + "\n");
    }
    {
        fs::remove(m_log);
        ProgramResult run = Vornalt({ "-s", Stack(gallerySteps + server.Action()).string(), "-d", m_photos.string() });
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        EXPECT_NE(run.standardError.find("cannot list " + (images / "nas").string() + ": Input/output error."),
            std::string::npos)
            << run.standardError;
    }
    std::vector<std::string> names;
    for (const std::string& file : files)
        names.push_back(fs::path(file).filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(fs::exists(mail / "msg-1.eml") ? AttachmentNames(mail / "msg-1.eml") : std::vector<std::string> { "no message" }, names);
    FILE* listing = ::popen(("/usr/bin/python3 -c 'import sys, zipfile; print(\"\\n\".join(sorted(n for n in "
                                "zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith(\"/\"))))' '"
                                + zip.string() + "' 2>&1").c_str(), "r");
    std::string zipped;
    if (listing) {
        char line[1024];
        while (std::fgets(line, sizeof line, listing))
            zipped += line;
        ::pclose(listing);
    }
    std::string expectedZipped;
    for (const std::string& file : files)
        expectedZipped += file + "\n";
    EXPECT_EQ(zipped, expectedZipped);
}

// A gallery's tree whose server ends the control connection at a STOR (a reset at the 2nd or the
// 6th, a close in place of the 150, or a reset or a close 3 s after the 150), in active mode and in
// passive: the closing line says what ended the connection, then names the file it may have left
// and counts the files after it. Before, active mode read "FTP error occurred: Not connected to the
// FTP server." (after a minute's wait for a data connection that could not come), and so did
// passive mode at a close; an end after the 150 was heard only once that minute had passed.
TEST_F(DeliveryRules, ATreeWhoseConnectionEndsAtAStorSaysWhatEndedIt)
{
    const std::string gallerySteps = GallerySteps();
    const fs::path gallery = Root() / "gallery";
    ASSERT_EQ(Vornalt({ "-s", Stack(gallerySteps).string(), "-d", m_photos.string() }).exitCode, 0);
    const GalleryTree tree = GalleryFiles(gallery);
    ASSERT_GE(tree.top.size(), 6u);
    const std::string reset = "no working connection: the server reset it";
    const std::string closed = "the connection to the server is closed";
    struct Case {
        const char* name;
        bool passive;
        std::size_t at; // the STOR the server ends the connection at
        const char* end; // the scripted peer's reply there
        std::string why;
    } cases[] = {
        { "a reset at the 2nd STOR, active", false, 2, "RESET", reset },
        { "a reset at the 6th STOR, active", false, 6, "RESET", reset },
        { "a close in place of the 150, active", false, 2, "CLOSE", closed },
        // Past the look for an early reply, while the data connection is awaited.
        { "a reset after the 150, active", false, 2, "150 go\\r\\n{pause 3}{reset}", reset },
        { "a close after the 150, active", false, 2, "150 go\\r\\n{pause 3}{close}", closed },
        { "a reset at the 2nd STOR, passive", true, 2, "RESET", reset },
        { "a close in place of the 150, passive", true, 2, "CLOSE", closed },
    };
    int scripts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        std::string stor;
        for (std::size_t i = 1; i < c.at; ++i)
            stor += R"("150 go\r\n", )";
        ScriptedServer server(Root() / ("peer-" + std::to_string(++scripts) + ".json"),
            R"({"replies": {"USER": ["230 in\r\n"], "FEAT": ["211 none\r\n"], "CWD": ["250 ok\r\n"],
            "SYST": ["215 UNIX Type: L8\r\n"], "PWD": ["257 \"/up\"\r\n"], "MKD": ["257 made\r\n"],
            "PASV": ["227 Entering Passive Mode ({pasv})\r\n"], "STOR": [)"
                + stor + "\"" + c.end + "\"]}}");
        ASSERT_GT(server.peer.Port(), 0);
        ProgramResult run = Vornalt({ "-s", Stack(gallerySteps + server.Action(c.passive)).string(), "-d", m_photos.string() });
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        const std::string& cut = tree.top[c.at - 1];
        std::string size = std::to_string(fs::file_size(gallery / cut));
        for (int at = int(size.size()) - 3; at > 0; at -= 3)
            size.insert(std::size_t(at), ",");
        EXPECT_EQ(run.standardError,
            "vornalt: post-processing failed: FTP (FTP error occurred: " + c.why + " (uploading " + gallery.string()
                + "/ to 127.0.0.1); /up/" + cut + " on the server was cut: at most 0 of " + size
                + " bytes were sent; the upload of the folder stopped there: " + std::to_string(tree.all - int(c.at))
                + " of its files were not sent)" + See());
        EXPECT_EQ(UploadServer::Count(server.Commands(), "STOR "), long(c.at)) << server.Commands();
    }
}

// A server that refuses TYPE I after the login: the connect fails, named by the server's reply as
// another refused command is, and nothing is sent. Before, the only reason given was "Logging
// in...".
TEST_F(DeliveryRules, ARefusedTypeIIsNamedByTheServersReply)
{
    const std::vector<std::string> pictures = Pictures({ "p1.jpg", "p2.jpg" });
    ScriptedServer server(Root() / "peer.json", R"({"replies": {"USER": ["230 in\r\n"], "FEAT": ["211 none\r\n"],
        "CWD": ["250 ok\r\n"], "SYST": ["215 UNIX Type: L8\r\n"], "TYPE": ["504 Type not supported.\r\n"]}})");
    ASSERT_GT(server.peer.Port(), 0);
    std::vector<std::string> arguments = pictures;
    arguments.insert(arguments.begin(), { "-s", Stack(server.Action(true)).string(), "-f" });
    ProgramResult run = Vornalt(arguments);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    EXPECT_EQ(run.standardError,
        "vornalt: post-processing failed: FTP (FTP error occurred: 504 Type not supported. (connecting to 127.0.0.1, port "
            + std::to_string(server.peer.Port()) + "))" + See());
    const std::vector<std::string> connect = Starting(Log(), "ERROR: FTP: Failed to connect to 127.0.0.1 because: ");
    ASSERT_EQ(connect.size(), 1u) << Joined(Log());
    EXPECT_NE(connect[0].find("504 Type not supported."), std::string::npos) << connect[0];
    const std::string commands = server.Commands();
    EXPECT_NE(commands.find("TYPE I"), std::string::npos) << commands;
    EXPECT_EQ(commands.find("STOR"), std::string::npos) << commands;
    EXPECT_EQ(commands.find("PASV"), std::string::npos) << commands;
}

// A server that ends the connection while the upload logs in, sets its type or changes to its
// folder (a 221 to USER, PASS, TYPE I or CWD, a close, a reset) refused nothing: the closing line
// says what ended the connection, at the step it met that end, and no log line names a refusal.
// A server that refuses keeps its words. Before, a 221 read "Username failed", "Password failed",
// "TYPE I failed" or "Failed to read CWD reply".
TEST_F(DeliveryRules, AConnectionEndedAtTheConnectOrTheFolderIsToldByWhatEndedIt)
{
    const std::vector<std::string> pictures = Pictures({ "p1.jpg", "p2.jpg" });
    const std::string closed = "the connection to the server is closed";
    const std::string bye = R"(["221 Goodbye.\r\n{close}"])";
    struct Case {
        const char* name;
        std::string replies; // of the peer's script, over the common ones
        std::string why;
        bool atTheFolder; // else at the connect
        const char* refusal; // the log's line of the server's refusal, if it refused
    } cases[] = {
        { "221 to USER", R"("USER": )" + bye, closed, false, nullptr },
        { "221 to PASS", R"("USER": ["331 pass\r\n"], "PASS": )" + bye, closed, false, nullptr },
        { "221 to TYPE I", R"("USER": ["230 in\r\n"], "TYPE": )" + bye, closed, false, nullptr },
        { "221 to CWD", R"("USER": ["230 in\r\n"], "CWD": )" + bye, closed, true, nullptr },
        { "a close at USER", R"("USER": ["CLOSE"])", closed, false, nullptr },
        { "a reset at PASS", R"("USER": ["331 pass\r\n"], "PASS": ["RESET"])",
            "no working connection: the server reset it", false, nullptr },
        { "530 to USER", R"("USER": ["530 Login incorrect.\r\n"])", "530 Login incorrect.", false, "Username failed" },
        { "504 to TYPE I", R"("USER": ["230 in\r\n"], "TYPE": ["504 Type not supported.\r\n"])",
            "504 Type not supported.", false, "TYPE I failed" },
        { "550 to CWD", R"("USER": ["230 in\r\n"], "CWD": ["550 No such folder.\r\n"])", "550 No such folder.",
            true, "Change working directory failed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        ScriptedServer server(Root() / (std::string(c.name) + ".json"), R"({"replies": {"FEAT": ["211 none\r\n"],
            "SYST": ["215 UNIX Type: L8\r\n"], "CWD": ["250 ok\r\n"], )" + c.replies + "}}");
        ASSERT_GT(server.peer.Port(), 0);
        std::vector<std::string> arguments = pictures;
        arguments.insert(arguments.begin(), { "-s", Stack(server.Action(true)).string(), "-f" });
        ProgramResult run = Vornalt(arguments);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        const std::string step = c.atTheFolder ? "changing to the folder /up on 127.0.0.1"
                                               : "connecting to 127.0.0.1, port " + std::to_string(server.peer.Port());
        EXPECT_EQ(run.standardError,
            "vornalt: post-processing failed: FTP (FTP error occurred: " + c.why + " (" + step + "))" + See());
        const std::string log = Joined(Log());
        for (const char* line :
            { "Username failed", "Password failed", "TYPE I failed", "Change working directory failed" })
            EXPECT_EQ(log.find(line) != std::string::npos, c.refusal && std::string(c.refusal) == line)
                << line << "\n" << log;
        const std::string commands = server.Commands();
        EXPECT_EQ(commands.find("CWD") != std::string::npos, c.atTheFolder) << commands;
        EXPECT_EQ(commands.find("STOR"), std::string::npos) << commands;
    }
}

// With nothing to deliver the upload connects, changes to its folder, sends nothing and
// succeeds; the E-Mail after it sends its text alone.
TEST_F(DeliveryRules, NothingToDeliverConnectsAndSendsNothing)
{
    UploadServer server(false, Root() / "server", {});
    ASSERT_GT(server.peer.Port(), 0);
    WriteFile(server.Up() / "p1.jpg", "an earlier run's");
    ProgramResult run = Vornalt({ "-s", Stack(server.Action()).string() });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(run.standardError, "vornalt: 0 files processed; log in " + m_log.string() + "\n");
    const std::string commands = server.Commands();
    EXPECT_NE(commands.find("CWD /up"), std::string::npos) << commands;
    EXPECT_EQ(commands.find("STOR"), std::string::npos) << commands;
    EXPECT_EQ(server.Files(), (std::map<std::string, std::string> { { "p1.jpg", "an earlier run's" } }));
    EXPECT_EQ(Starting(Log(), "ERROR: "), std::vector<std::string> {}) << Joined(Log());
}

// A full disk (vsftpd on a small file system) fails every file: it resets the data connection and
// answers 451. Each file is cut (at most how much of it was sent, never less than the server
// holds), refused after its data in the server's words where every byte is known to have left, or
// else may be incomplete, its data connection reset before the reply; none counts as done. The
// closing line counts them all among the files not uploaded, names the first few and counts the
// rest; the log names each. The previous action's archive refused so fails the
// upload, and the E-Mail after it is not run.
TEST_F(DeliveryRules, EveryFileCutOnAFullDiskIsCountedAndTheFirstAreNamed)
{
    const std::vector<std::string> pictures = Pictures({ "p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg", "p5.jpg" }, 100000);
    const std::string refused = "was refused by the server after its data: 451 Failure writing to local file\\.";
    const std::string cut = "on the server was cut: at most [0-9,]+ of ";
    const std::string reset
        = "may be incomplete on the server: its data connection was reset before the server's reply";
    {
        UploadServer server(true, Root() / "full", { "--disk", "65536" });
        ASSERT_GT(server.peer.Port(), 0);
        const std::string root = server.peer.process.ReadLine().substr(5);
        std::vector<std::string> arguments = pictures;
        arguments.insert(arguments.begin(), { "-s", Stack(server.Action()).string(), "-f" });
        ProgramResult run = Vornalt(arguments);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        EXPECT_EQ(run.standardError.rfind("vornalt: 5 files processed, 5 files not uploaded by FTP (p1.jpg ", 0), 0u)
            << run.standardError;
        EXPECT_EQ(run.standardError.find("not confirmed"), std::string::npos) << run.standardError;
        const std::regex told("p[1-5]\\.jpg (" + cut + "100,000 bytes were sent|" + refused + "|" + reset + ")");
        auto toldOf = [&](const std::string& text) {
            return std::distance(std::sregex_iterator(text.begin(), text.end(), told), std::sregex_iterator());
        };
        EXPECT_EQ(toldOf(run.standardError), 3) << run.standardError;
        // The first three named, the other two counted.
        const std::regex more("; ([0-9]) more ");
        int others = 0;
        for (std::sregex_iterator it(run.standardError.begin(), run.standardError.end(), more), end; it != end; ++it)
            others += std::stoi((*it)[1]);
        EXPECT_EQ(others, 2) << run.standardError;
        const std::vector<std::string> failed = Starting(Log(), "ERROR: FTP: Failed to FTP ");
        ASSERT_EQ(failed.size(), 5u) << Joined(Log());
        const std::map<std::string, std::size_t> logged = SaidCut(Joined(failed));
        for (std::size_t i = 0; i < failed.size(); ++i) {
            EXPECT_EQ(toldOf(failed[i]), 1) << failed[i];
            const std::string name = "p" + std::to_string(i + 1) + ".jpg";
            std::error_code error;
            const auto held = fs::file_size(fs::path(root + server.Up().string()) / name, error);
            // Not there whole, whatever it is told.
            EXPECT_LT(error ? 0 : held, 100000u) << name;
            if (logged.count(name)) {
                EXPECT_GE(logged.at(name), error ? 0 : held) << name << ": fewer bytes said sent than the server holds";
            }
        }
    }
    // Zip All, then FTP onto a disk already full, then E-Mail.
    const fs::path mail = Root() / "smtp";
    fs::create_directories(mail);
    PeerProcess smtp;
    ASSERT_TRUE(smtp.Start({ "/usr/bin/python3", std::string(VORNALT_SOURCE_DIR) + "/components/mail/tests/smtp_peer.py",
        "plain", mail.string() }));
    UploadServer server(true, Root() / "full-archive", { "--disk", "65536" });
    ASSERT_GT(server.peer.Port(), 0);
    const std::string root = server.peer.process.ReadLine().substr(5);
    WriteFile(fs::path(root + server.Up().string()) / "earlier.bin", std::string(65536, 'e'));
    const fs::path zip = Root() / "all.zip";
    // Small enough to be handed over whole before the server's reset.
    std::vector<std::string> arguments = { pictures[0] };
    arguments.insert(arguments.begin(),
        { "-s",
            Stack("<action type=\"builtin_zipall\"><zippath>" + zip.string() + "</zippath></action>" + server.Action()
                + "<action type=\"builtin_email\"><smtp_host>127.0.0.1</smtp_host><smtp_port>" + std::to_string(smtp.Port())
                + "</smtp_port><from_address>vornalt@example.test</from_address><recipients>ann@example.test</recipients>"
                  "</action>")
                .string(),
            "-f" });
    ProgramResult run = Vornalt(arguments);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    const std::string size = "[0-9]{1,3}(,[0-9]{3})*";
    EXPECT_TRUE(std::regex_match(run.standardError,
        std::regex("vornalt: post-processing failed: FTP \\(FTP error occurred: (all\\.zip " + refused + " \\(uploading "
            + zip.string() + " to 127\\.0\\.0\\.1\\)|451 Failure writing to local file\\. \\(uploading " + zip.string()
            + " to 127\\.0\\.0\\.1\\); all\\.zip (" + cut + size + " bytes were sent|" + reset
            + "))\\); E-Mail not run" + See())))
        << run.standardError;
    EXPECT_FALSE(fs::exists(mail / "msg-1.eml"));
    std::error_code error;
    const auto held = fs::file_size(fs::path(root + server.Up().string()) / "all.zip", error);
    EXPECT_LT(error ? 0 : held, fs::file_size(zip));
}

} // namespace
