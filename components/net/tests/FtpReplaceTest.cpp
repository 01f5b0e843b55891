// Replacing a file the server has: the new copy goes whole to a temporary name and takes the
// earlier copy's place, its mode, and a reason that tells the truth when it cannot; names that are
// not UTF-8 judged by what the server shows; progress that follows what the server took. Against
// pyftpdlib (users of ftp_real_peer.py that misbehave as real servers do), vsftpd with its own
// configuration and the scripted peer.

#include "components/foundation/TvString.h"
#include "components/net/ftp/TvFtp2.h"
#include "FtpTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

using namespace ftptest;

namespace {

std::string ErrorText(TvFtp2& ftp)
{
    TvString text;
    ftp.GetLastErrorText(text);
    return text.GetUtf8();
}

std::vector<std::string> FolderNames(const std::string& dir)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

int ModeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A connected public client on pyftpdlib as `user`, in a fresh folder of the server's root.
std::string ConnectToPyftpd(TvFtp2& ftp, const char* user, const std::string& folder)
{
    MlsdFtp& server = MlsdFtp::Instance();
    if (server.Port() == 0)
        return "";
    ftp.SetHostname("127.0.0.1");
    ftp.SetPort(server.Port());
    ftp.SetUsername(user);
    ftp.SetPassword(std::string(user) == "anonymous" ? "" : "secret");
    ftp.SetPassive(true);
    ftp.Impl().Engine().IdleTimeoutMs = 10000;
    fs::create_directories(server.Root() + "/" + folder);
    if (!ftp.Connect() || !ftp.ChangeRemoteDir(("/" + folder).c_str()))
        return "";
    return server.Root() + "/" + folder;
}

// The same on vsftpd of the kind, in a fresh folder of its upload folder.
std::string ConnectToVsftpd(TvFtp2& ftp, Vsftpd::Kind kind, const std::string& folder)
{
    Vsftpd& server = Vsftpd::Instance(kind);
    if (server.Port() == 0)
        return "";
    ftp.SetHostname("127.0.0.1");
    ftp.SetPort(server.Port());
    ftp.SetUsername("anonymous");
    ftp.SetPassword("");
    ftp.SetPassive(true);
    ftp.Impl().Engine().IdleTimeoutMs = 10000;
    const std::string dir = server.UploadDir() + "/" + folder;
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms(0777));
    if (!ftp.Connect() || !ftp.ChangeRemoteDir(dir.c_str()))
        return "";
    return dir;
}

// Asks for a stop at the n-th AbortCheck (counting from 1); 0 never.
class StopAt : public TvFtpProgress {
public:
    void AbortCheck(bool* abort) override
    {
        ++checks;
        if (stopAt > 0 && checks >= stopAt)
            *abort = true;
    }
    int stopAt = 0;
    int checks = 0;
};

// Sends a local file as <prefix>0.jpg, <prefix>1.jpg ..., put in place by a commit when deferred.
bool PutNumbered(TvFtp2& ftp, const std::string& local, const std::string& prefix, int files, bool deferred)
{
    ftp.DeferReplacements(deferred);
    for (int i = 0; i < files; ++i)
        if (!ftp.PutFile(local.c_str(), (prefix + std::to_string(i) + ".jpg").c_str())) {
            ADD_FAILURE() << prefix << i << ": " << ErrorText(ftp);
            return false;
        }
    if (deferred && !ftp.CommitReplacements()) {
        ADD_FAILURE() << ErrorText(ftp);
        return false;
    }
    return true;
}

// The folder listings among a server's logged commands.
std::size_t Listings(const std::string& commands)
{
    return Occurrences(commands, "\"LIST") + Occurrences(commands, "\"MLSD");
}

} // namespace

// A server whose rename will not replace an existing name: the earlier copy is deleted and the
// whole new copy renamed again, never sent a second time. Between the files of a commit the
// callback is asked, and a stop there drops the files not yet in place: their earlier copies stay,
// their temporary copies go, and they are the ones named as not made.
TEST(FtpReplace, ARenameThatWillNotReplaceTakesTheEarlierCopysPlaceAndHearsAStop)
{
    TvFtp2 ftp;
    StopAt progress;
    ftp.SetCallback(&progress);
    const std::string remote = ConnectToPyftpd(ftp, "noreplace", "noreplace");
    ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
    const std::vector<std::string> names = { "a.jpg", "b.jpg", "c.jpg" };
    for (const std::string& name : names) {
        WriteFile(remote + "/" + name, "earlier " + name);
        WriteFile(ProcessTempDir() + "/noreplace-" + name, "newer " + name);
    }
    // Alone: in place at once.
    ASSERT_TRUE(ftp.PutFile((ProcessTempDir() + "/noreplace-a.jpg").c_str(), "a.jpg")) << ErrorText(ftp);
    EXPECT_EQ(ReadFile(remote + "/a.jpg"), "newer a.jpg");
    EXPECT_EQ(FolderNames(remote), names);

    // Three waiting, a stop asked at the second file's turn.
    ftp.DeferReplacements(true);
    for (const std::string& name : names)
        ASSERT_TRUE(ftp.PutFile((ProcessTempDir() + "/noreplace-" + name).c_str(), name.c_str())) << ErrorText(ftp);
    WriteFile(remote + "/a.jpg", "earlier a.jpg");
    progress.checks = 0;
    progress.stopAt = 2;
    EXPECT_FALSE(ftp.CommitReplacements());
    EXPECT_EQ(ReadFile(remote + "/a.jpg"), "newer a.jpg");
    EXPECT_EQ(ReadFile(remote + "/b.jpg"), "earlier b.jpg");
    EXPECT_EQ(ReadFile(remote + "/c.jpg"), "earlier c.jpg");
    EXPECT_EQ(FolderNames(remote), names);
    EXPECT_EQ(ftp.ReplacementsNotMade(), (std::vector<std::string> { "b.jpg", "c.jpg" }));
    const std::string log = ErrorText(ftp);
    EXPECT_NE(log.find("b.jpg was not put in place"), std::string::npos) << log;
    EXPECT_NE(log.find("c.jpg was not put in place"), std::string::npos) << log;
    // A drop with nothing waiting, as a caller's next run begins, ends that report.
    ftp.DropReplacements();
    EXPECT_TRUE(ftp.ReplacementsNotMade().empty());

    // Not stopped, every one takes its place.
    progress.stopAt = 0;
    for (const char* name : { "b.jpg", "c.jpg" })
        ASSERT_TRUE(ftp.PutFile((ProcessTempDir() + "/noreplace-" + name).c_str(), name)) << ErrorText(ftp);
    EXPECT_TRUE(ftp.CommitReplacements()) << ErrorText(ftp);
    EXPECT_TRUE(ftp.ReplacementsNotMade().empty());
    for (const std::string& name : names)
        EXPECT_EQ(ReadFile(remote + "/" + name), "newer " + name);
    EXPECT_EQ(FolderNames(remote), names);
    ftp.Disconnect();
}

// A server that will neither rename over a name, delete, nor write over a file: every file of the
// commit is tried and named, each new copy stays whole under its temporary name, named in the log,
// and every earlier copy is as it was.
TEST(FtpReplace, ACommitRefusedForEveryFileNamesEachOne)
{
    TvFtp2 ftp;
    const std::string remote = ConnectToPyftpd(ftp, "keepall", "keepall");
    ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
    const std::vector<std::string> names = { "p1.jpg", "p2.jpg", "p3.jpg" };
    ftp.DeferReplacements(true);
    for (const std::string& name : names) {
        WriteFile(remote + "/" + name, "earlier " + name);
        WriteFile(ProcessTempDir() + "/keepall-" + name, "newer " + name);
        ASSERT_TRUE(ftp.PutFile((ProcessTempDir() + "/keepall-" + name).c_str(), name.c_str())) << ErrorText(ftp);
    }
    EXPECT_FALSE(ftp.CommitReplacements());
    EXPECT_EQ(ftp.ReplacementsNotMade(), names);
    const std::string log = ErrorText(ftp);
    std::vector<std::string> kept;
    for (const std::string& name : FolderNames(remote))
        if (name[0] == '.')
            kept.push_back(name);
    ASSERT_EQ(kept.size(), 3u) << log;
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(ReadFile(remote + "/" + names[i]), "earlier " + names[i]);
        EXPECT_EQ(kept[i].rfind("." + names[i] + ".", 0), 0u) << kept[i];
        EXPECT_EQ(ReadFile(remote + "/" + kept[i]), "newer " + names[i]);
        // One line for the file, naming where its new copy is.
        const std::size_t line = log.find(names[i] + " was not put in place:");
        ASSERT_NE(line, std::string::npos) << log;
        EXPECT_NE(log.substr(line, log.find('\n', line) - line).find("stays as " + kept[i]), std::string::npos)
            << log;
    }
    // The last line names the first file and why.
    EXPECT_NE(log.find("The first file not put in place: p1.jpg: "), std::string::npos) << log;
    ftp.Disconnect();
}

// A replaced file keeps its earlier copy's mode where the server sets modes (pyftpdlib): the new
// copy gets it before it takes the earlier copy's place.
TEST(FtpReplace, TheEarlierCopysModeIsKept)
{
    for (int mode : { 0640, 0604 }) {
        SCOPED_TRACE(mode);
        TvFtp2 ftp;
        const std::string folder = "mode" + std::to_string(mode);
        const std::string remote = ConnectToPyftpd(ftp, "anonymous", folder);
        ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
        WriteFile(remote + "/picture.jpg", "earlier");
        fs::permissions(remote + "/picture.jpg", fs::perms(mode));
        const std::string local = ProcessTempDir() + "/mode-picture.jpg";
        WriteFile(local, "newer picture");
        for (bool deferred : { false, true }) {
            ftp.DeferReplacements(deferred);
            ASSERT_TRUE(ftp.PutFile(local.c_str(), "picture.jpg")) << ErrorText(ftp);
            if (deferred) {
                ASSERT_TRUE(ftp.CommitReplacements()) << ErrorText(ftp);
            }
            EXPECT_EQ(ReadFile(remote + "/picture.jpg"), "newer picture");
            EXPECT_EQ(ModeOf(remote + "/picture.jpg"), mode) << ErrorText(ftp);
            EXPECT_EQ(FolderNames(remote), (std::vector<std::string> { "picture.jpg" }));
            EXPECT_EQ(ErrorText(ftp).find("could not be kept"), std::string::npos) << ErrorText(ftp);
        }
        ftp.Disconnect();
    }
}

// A server that will not set modes (vsftpd's anonymous users, new files 0600, hidden names not
// listed): the file is sent once, to its temporary name, and that whole copy takes the earlier
// one's place. No second transfer goes over the name, where a stop or a kill would leave it cut.
// One line of the log names the file and the mode its earlier copy had.
TEST(FtpReplace, AServerThatSetsNoModesGetsTheFileOnceAndALineSaysTheModeWasNotKept)
{
    TvFtp2 ftp;
    const std::string remote = ConnectToVsftpd(ftp, Vsftpd::Replacing, "nomodes");
    ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
    const std::string local = ProcessTempDir() + "/nomodes-picture.jpg";
    WriteFile(local, "newer picture");
    int uploads = 0;
    for (bool deferred : { false, true }) {
        SCOPED_TRACE(deferred ? "deferred" : "at once");
        WriteFile(remote + "/picture.jpg", "earlier");
        fs::permissions(remote + "/picture.jpg", fs::perms(0644));
        ftp.DeferReplacements(deferred);
        ASSERT_TRUE(ftp.PutFile(local.c_str(), "picture.jpg")) << ErrorText(ftp);
        std::string log = ErrorText(ftp);
        if (deferred) {
            ASSERT_TRUE(ftp.CommitReplacements()) << ErrorText(ftp);
            log += ErrorText(ftp);
        }
        ++uploads;
        EXPECT_EQ(ReadFile(remote + "/picture.jpg"), "newer picture");
        EXPECT_EQ(ModeOf(remote + "/picture.jpg"), 0600);
        EXPECT_EQ(FolderNames(remote), (std::vector<std::string> { "picture.jpg" }));

        // The server received one file for each upload, every one under a temporary name.
        const std::string transfers = Vsftpd::Instance(Vsftpd::Replacing).TransferLog();
        int received = 0;
        for (std::size_t at = 0; (at = transfers.find("OK UPLOAD", at)) != std::string::npos; ++at) {
            const std::string line = transfers.substr(at, transfers.find('\n', at) - at);
            if (line.find(remote + "/") == std::string::npos)
                continue;
            ++received;
            EXPECT_EQ(line.find(remote + "/picture.jpg\""), std::string::npos) << line;
        }
        EXPECT_EQ(received, uploads) << transfers;

        std::vector<std::string> lines;
        for (std::size_t at = 0; (at = log.find("could not be kept", at)) != std::string::npos; ++at) {
            const std::size_t begin = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
            lines.push_back(log.substr(begin, log.find('\n', at) - begin));
        }
        ASSERT_EQ(lines.size(), 1u) << log;
        EXPECT_NE(lines[0].find("picture.jpg"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("644"), std::string::npos) << lines[0];
    }
    // A file the server did not have gets the server's own mode, as before, and no such line.
    ASSERT_TRUE(ftp.PutFile(local.c_str(), "new.jpg")) << ErrorText(ftp);
    EXPECT_EQ(ModeOf(remote + "/new.jpg"), 0600);
    EXPECT_EQ(ErrorText(ftp).find("could not be"), std::string::npos) << ErrorText(ftp);
    ftp.Disconnect();
}

// A server with room for one more copy only: the upload that would replace the earlier copy fails
// saying the server had no room for the new copy beside the earlier one, which stays whole, with
// nothing left beside it. The server ending the transfer (a full disk), a failed write (vsftpd's
// 451 on a full disk) and a 452/552 reply alike.
TEST(FtpReplace, NoRoomForTheNewCopyBesideTheEarlierOneIsTheReason)
{
    // Said outright for a reply that says so; a transfer the server ended only may have run out.
    const char* const kReason = "had no room for the new copy beside the earlier one";
    {
        TvFtp2 ftp;
        const std::string remote = ConnectToPyftpd(ftp, "room", "room");
        ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
        const std::string earlier = Pattern(300000, 21);
        WriteFile(remote + "/trip.zip", earlier);
        WriteFile(MlsdFtp::Instance().Root() + ".quota", std::to_string(earlier.size() + 200000));
        const std::string local = ProcessTempDir() + "/room-trip.zip";
        WriteFile(local, Pattern(290000, 22));
        EXPECT_FALSE(ftp.PutFile(local.c_str(), "trip.zip"));
        EXPECT_NE(ErrorText(ftp).find(kReason), std::string::npos) << ErrorText(ftp);
        EXPECT_TRUE(ReadFile(remote + "/trip.zip") == earlier);
        EXPECT_EQ(FolderNames(remote), (std::vector<std::string> { "trip.zip" }));
        ftp.Disconnect();
        fs::remove(MlsdFtp::Instance().Root() + ".quota");
    }
    for (const char* final : { "452 Insufficient storage space\\r\\n", "552 Exceeded storage allocation\\r\\n",
             "451 Failure writing to local file.\\r\\n" }) {
        SCOPED_TRACE(final);
        auto& peer = ScriptedFtp::Instance();
        peer.Script(std::string(R"({"replies": {"USER": ["230 in\r\n"], "PASV": ["227 Entering Passive Mode ({pasv})\r\n"],
            "STOR": ["150 go\r\n"], "RNFR": ["350 ready\r\n"], "DELE": ["250 gone\r\n"]}, "final": ")")
            + final + "\"}");
        TvFtp2 ftp;
        Configure(ftp.Impl().Engine(), peer.Port());
        ftp.SetPassive(true);
        ftp.Impl().Engine().SystAfterLogin = ftp.Impl().Engine().FeatAfterLogin = false;
        ASSERT_TRUE(ftp.Connect()) << ErrorText(ftp);
        const std::string local = ProcessTempDir() + "/room-photo.jpg";
        WriteFile(local, "newer");
        EXPECT_FALSE(ftp.PutFile(local.c_str(), "photo.jpg"));
        EXPECT_NE(ErrorText(ftp).find(kReason), std::string::npos) << ErrorText(ftp);
        ftp.Disconnect();
        // Nothing but the temporary copy was written, and it was removed.
        const std::string commands = peer.Commands();
        EXPECT_EQ(commands.find("RNTO"), std::string::npos) << commands;
        EXPECT_EQ(commands.find("STOR photo.jpg"), std::string::npos) << commands;
        EXPECT_NE(commands.find("DELE .photo.jpg."), std::string::npos) << commands;
    }
}

// Progress says 100 only once the server confirmed the file: against a server that reads nothing
// until the client has filled the sockets' buffers and waits, every 100 reported comes when the
// server holds the whole file.
TEST(FtpProgress, HundredIsReportedOnlyOnceTheServerHasTheWholeFile)
{
    class Watch : public TvFtpProgress {
    public:
        explicit Watch(std::string path)
            : file(std::move(path))
        {
        }
        void PercentDone(int percent, bool*) override
        {
            std::error_code ec;
            const auto held = fs::file_size(file, ec);
            reports.emplace_back(percent, ec ? 0 : std::int64_t(held));
        }
        // The client waits on the server: let it read.
        void AbortCheck(bool*) override
        {
            std::error_code ec;
            fs::remove(MlsdFtp::Instance().Root() + ".hold", ec);
        }
        std::string file;
        std::vector<std::pair<int, std::int64_t>> reports;
    };
    TvFtp2 ftp;
    MlsdFtp& server = MlsdFtp::Instance();
    Watch watch(server.Root() + "/held/big.bin");
    ftp.SetCallback(&watch);
    ftp.SetHeartbeatMs(20);
    const std::string remote = ConnectToPyftpd(ftp, "held", "held");
    ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
    // More than the sockets of both ends buffer on this machine's loopback.
    const std::string bytes = Pattern(24 << 20, 31);
    const std::string local = ProcessTempDir() + "/held-big.bin";
    WriteFile(local, bytes);
    WriteFile(server.Root() + ".hold", "");
    ASSERT_TRUE(ftp.PutFile(local.c_str(), "big.bin")) << ErrorText(ftp);
    fs::remove(server.Root() + ".hold");
    ASSERT_FALSE(watch.reports.empty());
    EXPECT_EQ(watch.reports.back().first, 100);
    for (const auto& [percent, held] : watch.reports) {
        if (percent >= 100) {
            EXPECT_EQ(held, std::int64_t(bytes.size())) << "100 % reported while the server held " << held;
        }
    }
    ftp.Disconnect();
}

// ---------------------------------------------------------------- names that are not UTF-8

// vsftpd with utf8_filesystem=YES keeps a name's bytes, and says so in its PWD and its listings:
// (a) a file that is there replaced in a later session, its temporary copy hidden from listings;
// (b) a tree uploaded into a login folder whose path holds such a byte;
// (c) a file put under a relative path whose last name is not UTF-8;
// (d) a change into an existing folder of such a name.
TEST(FtpNameBytes, AServerThatKeepsTheBytesGetsEachName)
{
    {
        SCOPED_TRACE("a");
        const std::string local = ProcessTempDir() + "/bytes-a.jpg";
        std::string remote;
        for (const char* content : { "first run", "second run" }) {
            TvFtp2 ftp;
            remote = ConnectToVsftpd(ftp, Vsftpd::Replacing, "bytes-a");
            ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
            WriteFile(local, content);
            EXPECT_TRUE(ftp.PutFile(local.c_str(), "caf\xe9.jpg")) << ErrorText(ftp);
            ftp.Disconnect();
            EXPECT_EQ(ReadFile(remote + "/caf\xe9.jpg"), content);
        }
        EXPECT_EQ(FolderNames(remote), (std::vector<std::string> { "caf\xe9.jpg" }));
    }
    {
        SCOPED_TRACE("b");
        TvFtp2 ftp;
        Vsftpd& server = Vsftpd::Instance(Vsftpd::ByteRoot);
        ASSERT_GT(server.Port(), 0);
        ftp.SetHostname("127.0.0.1");
        ftp.SetPort(server.Port());
        ftp.SetUsername("anonymous");
        ftp.SetPassword("");
        ftp.SetPassive(true);
        ASSERT_TRUE(ftp.Connect()) << ErrorText(ftp);
        const std::string tree = ProcessTempDir() + "/bytes-b";
        WriteFile(tree + "/top.jpg", "top");
        WriteFile(tree + "/inner/low.jpg", "low");
        EXPECT_TRUE(ftp.PutTree(tree.c_str())) << ErrorText(ftp);
        ftp.Disconnect();
        EXPECT_EQ(ReadFile(server.Root() + "/top.jpg"), "top");
        EXPECT_EQ(ReadFile(server.Root() + "/inner/low.jpg"), "low");
    }
    {
        SCOPED_TRACE("c");
        TvFtp2 ftp;
        const std::string remote = ConnectToVsftpd(ftp, Vsftpd::Replacing, "bytes-c");
        ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
        fs::create_directories(remote + "/sub");
        fs::permissions(remote + "/sub", fs::perms(0777));
        const std::string local = ProcessTempDir() + "/bytes-c.jpg";
        WriteFile(local, "in sub");
        EXPECT_TRUE(ftp.PutFile(local.c_str(), "sub/caf\xe9.jpg")) << ErrorText(ftp);
        EXPECT_EQ(ReadFile(remote + "/sub/caf\xe9.jpg"), "in sub");
        // The session goes on taking such names.
        EXPECT_TRUE(ftp.PutFile(local.c_str(), "caf\xe8.jpg")) << ErrorText(ftp);
        EXPECT_EQ(ReadFile(remote + "/caf\xe8.jpg"), "in sub");
        ftp.Disconnect();
    }
    {
        SCOPED_TRACE("d");
        TvFtp2 ftp;
        const std::string remote = ConnectToVsftpd(ftp, Vsftpd::Replacing, "bytes-d");
        ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
        fs::create_directories(remote + "/caf\xe9");
        fs::permissions(remote + "/caf\xe9", fs::perms(0777));
        ASSERT_TRUE(ftp.ChangeRemoteDir("caf\xe9")) << ErrorText(ftp);
        const std::string local = ProcessTempDir() + "/bytes-d.jpg";
        WriteFile(local, "inside");
        EXPECT_TRUE(ftp.PutFile(local.c_str(), "inside.jpg")) << ErrorText(ftp);
        EXPECT_EQ(ReadFile(remote + "/caf\xe9/inside.jpg"), "inside");
        ftp.Disconnect();
    }
}

// A server that reads every name as UTF-8 (pyftpdlib) has no folder of such a name to change
// into: the change fails, and the session still takes UTF-8 names.
TEST(FtpNameBytes, AServerThatReadsNamesAsUtf8HasNoSuchFolder)
{
    TvFtp2 ftp;
    const std::string remote = ConnectToPyftpd(ftp, "anonymous", "strictcwd");
    ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
    EXPECT_FALSE(ftp.ChangeRemoteDir("caf\xe9"));
    const std::string local = ProcessTempDir() + "/strictcwd.jpg";
    WriteFile(local, "x");
    EXPECT_TRUE(ftp.PutFile(local.c_str(), "caf\xc3\xa9.jpg")) << ErrorText(ftp);
    EXPECT_EQ(FolderNames(remote), (std::vector<std::string> { "caf\xc3\xa9.jpg" }));
    ftp.Disconnect();
}

// ---------------------------------------------------------------- the data connection's failures

// A transfer that failed on our data connection alone (the server reset it and said nothing; our
// own idle timeout against a server that stopped reading) is no word from the server about room:
// the reason keeps the socket's words and says the earlier copy stays, and quotes no positive
// reply as the server's words.
TEST(FtpReplace, ATransferLostOnTheDataConnectionKeepsTheSocketsWords)
{
    struct Case {
        const char* user;
        const char* words;
        // More than the sockets of both ends buffer (the failure comes while it is being sent),
        // or what they may hold whole (it comes while the client waits for the server to take it).
        std::size_t size;
    } cases[] = {
        { "reset", "connection reset by the other end", 24 << 20 },
        { "reset", "connection reset by the other end", 200000 },
        { "held", "timed out", 24 << 20 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + std::to_string(c.size));
        TvFtp2 ftp;
        const std::string remote = ConnectToPyftpd(ftp, c.user, std::string("lost-") + c.user + std::to_string(c.size));
        ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
        const std::string hold = MlsdFtp::Instance().Root() + ".hold";
        if (std::string(c.user) == "held") {
            WriteFile(hold, "");
            ftp.Impl().Engine().IdleTimeoutMs = 1000;
        }
        WriteFile(remote + "/trip.zip", "earlier");
        const std::string local = ProcessTempDir() + "/lost-trip.zip";
        WriteFile(local, Pattern(c.size, 41));
        EXPECT_FALSE(ftp.PutFile(local.c_str(), "trip.zip"));
        const std::string log = ErrorText(ftp);
        fs::remove(hold);
        EXPECT_NE(log.find(c.words), std::string::npos) << log;
        EXPECT_NE(log.find("the earlier copy stays"), std::string::npos) << log;
        EXPECT_EQ(log.find("no room"), std::string::npos) << log;
        EXPECT_EQ(log.find("ended the transfer"), std::string::npos) << log;
        EXPECT_EQ(log.find("(150 "), std::string::npos) << log;
        EXPECT_TRUE(ReadFile(remote + "/trip.zip") == "earlier");
        ftp.Disconnect();
    }
}

// ---------------------------------------------------------------- renames the server refuses

// Servers that will not rename the new copy over the earlier one. Where a rename to a free name
// works, the earlier copy is moved aside, the new copy renamed in and the aside copy deleted: never
// a cut file. Where the new copy cannot be renamed in, the earlier copy goes back to its name and
// the new one stays under its temporary name. Where no rename works at all, the file is sent to its
// name from the local file, the last resort, and one line of the log says so; a server that refuses
// even the RNFR of the earlier copy is no sign the name is free. Alone and in a commit.
TEST(FtpReplace, ARefusedRenameNeverLeavesTheNameWithoutItsFile)
{
    struct Case {
        const char* user;
        bool placed;
        // The leftover hidden copy and what it holds ("" none).
        const char* leftover;
        const char* line;
    } cases[] = {
        { "noreplace", true, "", nullptr },
        { "overonly", true, "earlier", "the earlier copy stays as" },
        { "norenameto", true, "", "was sent to its name" },
        // RNFR refused for every name, the earlier copy's too: it still has one whole copy or the other.
        { "norename", true, "", "was sent to its name" },
        { "norenamedel", true, "newer", "was sent to its name" },
        { "nopartrename", false, "newer", "stays as" },
    };
    for (const Case& c : cases) {
        for (bool deferred : { false, true }) {
            SCOPED_TRACE(std::string(c.user) + (deferred ? " deferred" : " at once"));
            TvFtp2 ftp;
            const std::string remote
                = ConnectToPyftpd(ftp, c.user, std::string("refused-") + c.user + (deferred ? "-d" : ""));
            ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
            WriteFile(remote + "/photo.jpg", "earlier");
            const std::string local = ProcessTempDir() + "/refused-photo.jpg";
            WriteFile(local, "newer");
            ftp.DeferReplacements(deferred);
            bool ok = ftp.PutFile(local.c_str(), "photo.jpg");
            std::string log = ErrorText(ftp);
            if (deferred && ok) {
                ok = ftp.CommitReplacements();
                log += ErrorText(ftp);
            }
            EXPECT_EQ(ok, c.placed) << log;
            EXPECT_EQ(ReadFile(remote + "/photo.jpg"), c.placed ? "newer" : "earlier") << log;
            std::vector<std::string> hidden;
            for (const std::string& name : FolderNames(remote))
                if (name != "photo.jpg")
                    hidden.push_back(name);
            if (!*c.leftover) {
                EXPECT_TRUE(hidden.empty()) << log;
            } else {
                ASSERT_EQ(hidden.size(), 1u) << log;
                EXPECT_EQ(hidden[0].rfind(".photo.jpg.", 0), 0u) << hidden[0];
                EXPECT_EQ(ReadFile(remote + "/" + hidden[0]), c.leftover);
                // The log names it.
                EXPECT_NE(log.find(hidden[0]), std::string::npos) << log;
            }
            if (c.line) {
                EXPECT_EQ(Occurrences(log, c.line), 1u) << log;
            }
            if (deferred) {
                EXPECT_EQ(ftp.ReplacementsNotMade(),
                    c.placed ? std::vector<std::string> {} : std::vector<std::string> { "photo.jpg" });
            }
            ftp.Disconnect();
        }
    }
}

// ---------------------------------------------------------------- what a replacement costs

// Modes are learned once per folder of a session, and a server that refuses SITE CHMOD is not
// asked again nor checked per file: replacing many files costs a constant number of listings
// (vsftpd, whose anonymous users may not set modes and which offers no MLST).
TEST(FtpReplace, ReplacingManyFilesListsTheFolderAConstantNumberOfTimes)
{
    Vsftpd& server = Vsftpd::Instance(Vsftpd::Replacing);
    TvFtp2 ftp;
    const std::string remote = ConnectToVsftpd(ftp, Vsftpd::Replacing, "many");
    ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
    const std::string local = ProcessTempDir() + "/many-picture.jpg";
    WriteFile(local, "newer");
    const int files = 8;
    for (int i = 0; i < files; ++i)
        WriteFile(remote + "/p" + std::to_string(i) + ".jpg", "earlier");
    const std::size_t before = server.TransferLog().size();
    for (bool deferred : { false, true })
        ASSERT_TRUE(PutNumbered(ftp, local, "p", files, deferred));
    ftp.Disconnect();
    for (int i = 0; i < files; ++i)
        EXPECT_EQ(ReadFile(remote + "/p" + std::to_string(i) + ".jpg"), "newer");
    const std::string commands = server.TransferLog().substr(before);
    // One for the earlier copies' modes, one for the mode the server gives a new file (the
    // temporary copies it hides show none), one for the modes of the copies that replaced them.
    EXPECT_LE(Listings(commands), 3u) << commands;
    EXPECT_LE(Occurrences(commands, "\"SITE CHMOD"), 1u) << commands;
}

// A first upload: each new file's RNFR is refused, and the kept listing of its folder, listed once
// in the session and noted with each file sent, tells that the name is free. Many new files, alone,
// waiting for a commit or as a tree of two folders, cost a constant number of listings per folder.
TEST(FtpReplace, AFirstUploadOfManyNewFilesListsEachFolderAConstantNumberOfTimes)
{
    Vsftpd& server = Vsftpd::Instance(Vsftpd::Replacing);
    const int files = 8;
    const std::string local = ProcessTempDir() + "/manynew-picture.jpg";
    WriteFile(local, "new picture");
    for (bool deferred : { false, true }) {
        SCOPED_TRACE(deferred ? "deferred" : "at once");
        TvFtp2 ftp;
        const std::string remote = ConnectToVsftpd(ftp, Vsftpd::Replacing, deferred ? "manynew-d" : "manynew");
        ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
        const std::size_t before = server.TransferLog().size();
        ASSERT_TRUE(PutNumbered(ftp, local, "n", files, deferred));
        ftp.Disconnect();
        const std::string commands = server.TransferLog().substr(before);
        EXPECT_LE(Listings(commands), 2u) << commands;
        EXPECT_EQ(Occurrences(commands, "\"STOR"), std::size_t(files)) << commands;
        for (int i = 0; i < files; ++i)
            EXPECT_EQ(ReadFile(remote + "/n" + std::to_string(i) + ".jpg"), "new picture");
    }

    // A tree: its folder and a subfolder, each with many new files.
    const std::string tree = ProcessTempDir() + "/manynew-tree";
    for (int i = 0; i < files; ++i) {
        WriteFile(tree + "/t" + std::to_string(i) + ".jpg", "tree picture");
        WriteFile(tree + "/sub/s" + std::to_string(i) + ".jpg", "sub picture");
    }
    TvFtp2 ftp;
    const std::string remote = ConnectToVsftpd(ftp, Vsftpd::Replacing, "manynew-tree");
    ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
    const std::size_t before = server.TransferLog().size();
    ASSERT_TRUE(ftp.PutTree(tree.c_str())) << ErrorText(ftp);
    ftp.Disconnect();
    const std::string commands = server.TransferLog().substr(before);
    EXPECT_LE(Listings(commands), 4u) << commands;
    for (int i = 0; i < files; ++i) {
        EXPECT_EQ(ReadFile(remote + "/t" + std::to_string(i) + ".jpg"), "tree picture");
        EXPECT_EQ(ReadFile(remote + "/sub/s" + std::to_string(i) + ".jpg"), "sub picture");
    }
}

// Servers that rename nothing: the new copy goes to a temporary name and, its rename refused, the
// file is sent to its name from the local file; a temporary copy the server would not delete is
// named among the session's notes for its user.
TEST(FtpReplace, AServerThatRenamesNothingGetsTheFileAndNamesACopyItKept)
{
    const std::string newer = "newer picture, whole";
    const std::string local = ProcessTempDir() + "/renamesnothing.jpg";
    WriteFile(local, newer);
    for (const char* user : { "norename", "storeonly" }) {
        for (bool deferred : { false, true }) {
            SCOPED_TRACE(std::string(user) + (deferred ? " deferred" : " at once"));
            TvFtp2 ftp;
            const std::string remote
                = ConnectToPyftpd(ftp, user, std::string("renamesnothing-") + user + (deferred ? "-d" : ""));
            ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
            WriteFile(remote + "/a.jpg", "earlier");
            ftp.DeferReplacements(deferred);
            ASSERT_TRUE(ftp.PutFile(local.c_str(), "a.jpg")) << ErrorText(ftp);
            std::string log = ErrorText(ftp);
            if (deferred) {
                ASSERT_TRUE(ftp.CommitReplacements()) << ErrorText(ftp);
                log += ErrorText(ftp);
            }
            EXPECT_EQ(ReadFile(remote + "/a.jpg"), newer) << log;
            const bool deletes = std::string(user) == "norename";
            EXPECT_EQ(FolderNames(remote).size(), deletes ? 1u : 2u) << log;
            EXPECT_EQ(ftp.SessionNotes().size(), deletes ? 0u : 1u) << log;
            ftp.Disconnect();
        }
    }
}

// A folder on the server with the file's name is never moved aside for the file: the file fails,
// saying that the name is a folder there, and the folder stays with what it holds.
TEST(FtpReplace, AFolderWithTheFilesNameStaysAndTheFileFails)
{
    const std::string local = ProcessTempDir() + "/folder-photo.jpg";
    WriteFile(local, "newer");
    for (const char* user : { "anonymous", "noreplace" }) {
        for (bool deferred : { false, true }) {
            SCOPED_TRACE(std::string(user) + (deferred ? " deferred" : " at once"));
            TvFtp2 ftp;
            const std::string remote
                = ConnectToPyftpd(ftp, user, std::string("folder-") + user + (deferred ? "-d" : ""));
            ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
            WriteFile(remote + "/photo.jpg/keep.txt", "kept");
            ftp.DeferReplacements(deferred);
            bool ok = ftp.PutFile(local.c_str(), "photo.jpg");
            std::string log = ErrorText(ftp);
            if (deferred && ok) {
                ok = ftp.CommitReplacements();
                log += ErrorText(ftp);
                EXPECT_EQ(ftp.ReplacementsNotMade(), std::vector<std::string> { "photo.jpg" });
            }
            EXPECT_FALSE(ok) << log;
            EXPECT_NE(log.find("photo.jpg is a folder on the server"), std::string::npos) << log;
            EXPECT_TRUE(fs::is_directory(remote + "/photo.jpg"));
            EXPECT_EQ(ReadFile(remote + "/photo.jpg/keep.txt"), "kept");
            EXPECT_EQ(FolderNames(remote), std::vector<std::string> { "photo.jpg" }) << log;
            ftp.Disconnect();
        }
    }
}
