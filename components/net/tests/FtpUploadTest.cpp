// Uploads to real servers: one STOR of the name itself per file, nothing renamed, deleted or
// hidden; what arrived stays, and the file a failed or stopped transfer may have cut is named with
// the most bytes the server can hold. Against pyftpdlib (ftp_real_peer.py, with users that
// misbehave as real servers do) and vsftpd of several configurations.

#include "components/foundation/TvString.h"
#include "components/net/ftp/TvFtp2.h"
#include "FtpTestSupport.h"
#include "components/foundation/DataSource.h"
#include "components/foundation/ProgressEvent.h"
#include "components/foundation/ProgressMonitor.h"
#include "platform/testmain/ChildRuns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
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

// A server of the tables: pyftpdlib, or vsftpd of a kind.
struct Server {
    const char* name;
    bool pyftpd;
    Vsftpd::Kind kind;
};
const Server kPyftpd { "pyftpdlib", true, Vsftpd::Plain };
const Server kVsftpdReplacing { "vsftpd umask 077 hide_file", false, Vsftpd::Replacing };
const Server kVsftpdNoDotFiles { "vsftpd deny_file", false, Vsftpd::NoDotFiles };
const Server kVsftpdNoOverwrite { "vsftpd anon_other_write_enable=NO", false, Vsftpd::Plain };
const Server kVsftpdTls { "vsftpd over TLS", false, Vsftpd::ExplicitTls };

// Connects a public client as `user` and changes into a fresh folder of the server; the folder's
// local path, "" when that failed.
std::string ConnectTo(TvFtp2& ftp, const Server& server, const std::string& folder, const char* user = "anonymous")
{
    const int port = server.pyftpd ? MlsdFtp::Instance().Port() : Vsftpd::Instance(server.kind).Port();
    if (port == 0)
        return "";
    const std::string local = server.pyftpd ? MlsdFtp::Instance().Root() + "/" + folder
                                            : Vsftpd::Instance(server.kind).UploadDir() + "/" + folder;
    fs::create_directories(local);
    fs::permissions(local, fs::perms(0777));
    ftp.SetHostname("127.0.0.1");
    ftp.SetPort(port);
    ftp.SetUsername(user);
    ftp.SetPassword(std::string(user) == "anonymous" ? "" : "secret");
    ftp.SetPassive(true);
    ftp.Impl().Engine().IdleTimeoutMs = 10000;
    if (server.kind == Vsftpd::ExplicitTls) {
        if (!TrustTestCa())
            return "";
        ftp.SetHostname("localhost");
        ftp.Impl().Engine().AuthTls = true;
    }
    // vsftpd here does not chroot: its remote paths are its own.
    if (!ftp.Connect() || !ftp.ChangeRemoteDir((server.pyftpd ? "/" + folder : local).c_str()))
        return "";
    return local;
}

// Every command line the server logged, in order.
std::vector<std::string> CommandsOf(const Server& server)
{
    std::vector<std::string> commands;
    std::istringstream log(server.pyftpd ? MlsdFtp::Instance().Commands() : Vsftpd::Instance(server.kind).TransferLog());
    const std::string mark = "FTP command: Client \"127.0.0.1\", \"";
    for (std::string line; std::getline(log, line);) {
        if (server.pyftpd) {
            commands.push_back(line);
            continue;
        }
        const std::size_t at = line.find(mark);
        if (at != std::string::npos)
            commands.push_back(line.substr(at + mark.size(), line.size() - at - mark.size() - 1));
    }
    return commands;
}

// The commands logged after the first `from`, with their verbs among those an upload must not send.
std::vector<std::string> Forbidden(const std::vector<std::string>& commands, std::size_t from)
{
    std::vector<std::string> found;
    for (std::size_t i = from; i < commands.size(); ++i)
        for (const char* verb : { "RNFR", "RNTO", "DELE", "SITE", "MLST", "OPTS", "LIST", "MLSD", "NLST", "APPE" })
            if (commands[i].rfind(verb, 0) == 0)
                found.push_back(commands[i]);
    return found;
}

std::vector<std::string> Stored(const std::vector<std::string>& commands, std::size_t from)
{
    std::vector<std::string> stored;
    for (std::size_t i = from; i < commands.size(); ++i)
        if (commands[i].rfind("STOR ", 0) == 0)
            stored.push_back(commands[i].substr(5));
    return stored;
}

// Stops once the file whose remote path ends with `in` has begun and the progress reached `at`.
class StopDuring : public TvFtpProgress {
public:
    void BeginUploadFile(const char* path, bool*) override { current = path; }
    void PercentDone(int percent, bool* abort) override
    {
        if (in && current.size() >= std::strlen(in) && current.compare(current.size() - std::strlen(in), std::string::npos, in) == 0
            && percent >= at)
            *abort = true;
    }
    const char* in = nullptr;
    int at = 0;
    std::string current;
};

} // namespace

// Three files the server has already, one of them private: each is written over by one STOR of its
// name and nothing else (no rename, delete, mode change, listing or probe), each earlier copy keeps
// its mode as the server keeps it when a file is written over, and no other name appears.
TEST(FtpUpload, FilesWithEarlierCopiesAreReplacedByOneStorEach)
{
    for (const Server& server : { kPyftpd, kVsftpdReplacing, kVsftpdNoDotFiles }) {
        SCOPED_TRACE(server.name);
        TvFtp2 ftp;
        const std::string remote = ConnectTo(ftp, server, "replaced");
        ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
        const std::vector<std::string> names = { "a.jpg", "b.jpg", "c.jpg" };
        const int modes[] = { 0644, 0600, 0640 };
        for (std::size_t i = 0; i < names.size(); ++i) {
            WriteFile(remote + "/" + names[i], "earlier " + names[i]);
            fs::permissions(remote + "/" + names[i], fs::perms(modes[i]));
            WriteFile(ProcessTempDir() + "/replaced-" + names[i], Pattern(70000 + i, unsigned(i + 20)));
        }
        const std::size_t before = CommandsOf(server).size();
        for (const std::string& name : names) {
            ASSERT_TRUE(ftp.PutFile((ProcessTempDir() + "/replaced-" + name).c_str(), name.c_str())) << ErrorText(ftp);
            EXPECT_FALSE(ftp.LastIncompleteUpload().has_value());
        }
        ftp.Disconnect();
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_TRUE(ReadFile(remote + "/" + names[i]) == ReadFile(ProcessTempDir() + "/replaced-" + names[i]))
                << names[i];
            EXPECT_EQ(ModeOf(remote + "/" + names[i]), modes[i]) << names[i];
        }
        EXPECT_EQ(FolderNames(remote), names);
        const std::vector<std::string> commands = CommandsOf(server);
        EXPECT_EQ(Stored(commands, before), names);
        EXPECT_EQ(Forbidden(commands, before), std::vector<std::string> {});
    }
}

// A server that will not let a file be written over refuses each file with its own words; every
// earlier copy stays whole and nothing else is left, and no file is named as cut.
TEST(FtpUpload, AServerThatRefusesOverwritingKeepsEveryEarlierCopy)
{
    const Server& server = kVsftpdNoOverwrite;
    TvFtp2 ftp;
    const std::string remote = ConnectTo(ftp, server, "refused");
    ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
    const std::vector<std::string> names = { "a.jpg", "b.jpg", "c.jpg" };
    for (const std::string& name : names) {
        WriteFile(remote + "/" + name, "earlier " + name);
        WriteFile(ProcessTempDir() + "/refused-" + name, Pattern(70000, 30));
    }
    const std::size_t before = CommandsOf(server).size();
    for (const std::string& name : names) {
        EXPECT_FALSE(ftp.PutFile((ProcessTempDir() + "/refused-" + name).c_str(), name.c_str()));
        EXPECT_NE(ErrorText(ftp).find("553 Could not create file."), std::string::npos) << ErrorText(ftp);
        EXPECT_FALSE(ftp.LastIncompleteUpload().has_value());
    }
    ftp.Disconnect();
    for (const std::string& name : names)
        EXPECT_EQ(ReadFile(remote + "/" + name), "earlier " + name);
    EXPECT_EQ(FolderNames(remote), names);
    const std::vector<std::string> commands = CommandsOf(server);
    EXPECT_EQ(Stored(commands, before), names);
    EXPECT_EQ(Forbidden(commands, before), std::vector<std::string> {});
}

// A tree stopped during its second file ends there: its first file is new and whole, the second
// holds what arrived and is named with the most bytes it can hold, the third keeps its earlier
// copy; nothing is deleted or renamed. The next upload replaces all three whole.
TEST(FtpUpload, AStopDuringATransferKeepsWhatArrivedAndNamesIt)
{
    for (const Server& server : { kPyftpd, kVsftpdReplacing }) {
        SCOPED_TRACE(server.name);
        TvFtp2 ftp;
        StopDuring stop;
        ftp.SetCallback(&stop);
        const std::string remote = ConnectTo(ftp, server, "stopped");
        ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
        const std::string tree = ProcessTempDir() + "/stopped-" + (server.pyftpd ? "py" : "vs");
        WriteFile(tree + "/p1.jpg", Pattern(300000, 40));
        WriteFile(tree + "/p2.jpg", Pattern(8 << 20, 41));
        WriteFile(tree + "/p3.jpg", Pattern(300000, 42));
        for (const char* name : { "p1.jpg", "p2.jpg", "p3.jpg" })
            WriteFile(remote + "/" + name, std::string("earlier ") + name);
        const std::size_t before = CommandsOf(server).size();
        stop.in = "/p2.jpg";
        stop.at = 40;
        EXPECT_FALSE(ftp.PutTree(tree.c_str()));
        EXPECT_TRUE(ReadFile(remote + "/p1.jpg") == ReadFile(tree + "/p1.jpg"));
        const std::string whole = ReadFile(tree + "/p2.jpg");
        const std::string cut = ReadFile(remote + "/p2.jpg");
        EXPECT_LT(cut.size(), whole.size());
        EXPECT_TRUE(cut == whole.substr(0, cut.size()));
        EXPECT_EQ(ReadFile(remote + "/p3.jpg"), "earlier p3.jpg");
        const auto incomplete = ftp.LastIncompleteUpload();
        ASSERT_TRUE(incomplete.has_value());
        EXPECT_EQ(incomplete->remoteName, (server.pyftpd ? "/stopped" : remote) + "/p2.jpg");
        // What had left this side when the stop came: the progress heard it at 40 % of the
        // tree, in the second file.
        EXPECT_GT(incomplete->bytesSent, 0);
        EXPECT_LT(incomplete->bytesSent, std::int64_t(whole.size()));
        EXPECT_EQ(incomplete->totalBytes, std::int64_t(whole.size()));
        EXPECT_EQ(FolderNames(remote), (std::vector<std::string> { "p1.jpg", "p2.jpg", "p3.jpg" }));

        stop.in = nullptr;
        ASSERT_TRUE(ftp.PutTree(tree.c_str())) << ErrorText(ftp);
        EXPECT_FALSE(ftp.LastIncompleteUpload().has_value());
        ftp.Disconnect();
        for (const char* name : { "p1.jpg", "p2.jpg", "p3.jpg" })
            EXPECT_TRUE(ReadFile(remote + "/" + name) == ReadFile(tree + "/" + name)) << name;
        EXPECT_EQ(FolderNames(remote), (std::vector<std::string> { "p1.jpg", "p2.jpg", "p3.jpg" }));
        const std::vector<std::string> commands = CommandsOf(server);
        EXPECT_EQ(Stored(commands, before),
            (std::vector<std::string> { "p1.jpg", "p2.jpg", "p1.jpg", "p2.jpg", "p3.jpg" }));
        EXPECT_EQ(Forbidden(commands, before), std::vector<std::string> {});
    }
}

// Progress says 100 only once the server confirmed the file (D485): against a server that reads
// nothing until the client has filled the sockets' buffers and waits, every 100 reported comes
// when the server holds the whole file.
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
    const std::string remote = ConnectTo(ftp, kPyftpd, "held", "held");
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

// A transfer lost on the data connection is told in this system's words for the socket (D486), or
// in the server's own when it refused the rest; the file keeps what arrived and is named as cut.
TEST(FtpUpload, ATransferLostOnTheDataConnectionKeepsTheSocketsWordsAndNamesTheFile)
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
        { "held", "Socket send idle timeout", 24 << 20 },
        { "room", "FtpResponse25: 426 ", 300000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + std::to_string(c.size));
        TvFtp2 ftp;
        const std::string folder = std::string("lost-") + c.user + std::to_string(c.size);
        const std::string remote = ConnectTo(ftp, kPyftpd, folder, c.user);
        ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
        const std::string hold = MlsdFtp::Instance().Root() + ".hold";
        if (std::string(c.user) == "held") {
            WriteFile(hold, "");
            ftp.Impl().Engine().IdleTimeoutMs = 1000;
        }
        WriteFile(MlsdFtp::Instance().Root() + ".quota", "100000");
        WriteFile(remote + "/trip.zip", "earlier");
        const std::string local = ProcessTempDir() + "/lost-trip.zip";
        const std::string bytes = Pattern(c.size, 41);
        WriteFile(local, bytes);
        EXPECT_FALSE(ftp.PutFile(local.c_str(), "trip.zip"));
        const std::string log = ErrorText(ftp);
        fs::remove(hold);
        EXPECT_NE(log.find(c.words), std::string::npos) << log;
        EXPECT_EQ(log.find("(150 "), std::string::npos) << log;
        const auto cut = ftp.LastIncompleteUpload();
        ASSERT_TRUE(cut.has_value());
        EXPECT_EQ(cut->remoteName, "trip.zip");
        EXPECT_EQ(cut->totalBytes, std::int64_t(c.size));
        EXPECT_LE(cut->bytesSent, std::int64_t(c.size));
        ftp.Disconnect();
        const std::string arrived = ReadFile(remote + "/trip.zip");
        EXPECT_TRUE(arrived == bytes.substr(0, arrived.size()));
        EXPECT_EQ(FolderNames(remote), std::vector<std::string> { "trip.zip" });
    }
}

// A stop while the server reads nothing returns at once: the server's answer to the cut transfer,
// which it gives only once it reads again, is read before the next command, which still gets its
// own reply, and the next file goes up whole on the same session.
TEST(FtpUpload, AStoppedTransferAnsweredLateLeavesTheSessionInStep)
{
    // Stops once the server has made the file, while it reads nothing of it.
    class StopOnceMade : public TvFtpProgress {
    public:
        void AbortCheck(bool* abort) override { *abort = !file.empty() && fs::exists(file); }
        std::string file;
    };
    TvFtp2 ftp;
    StopOnceMade stop;
    ftp.SetCallback(&stop);
    ftp.SetHeartbeatMs(20);
    const std::string remote = ConnectTo(ftp, kPyftpd, "late", "held");
    ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
    stop.file = remote + "/big.bin";
    const std::string hold = MlsdFtp::Instance().Root() + ".hold";
    WriteFile(hold, "");
    const std::string big = ProcessTempDir() + "/late-big.bin";
    WriteFile(big, Pattern(24 << 20, 51));
    EXPECT_FALSE(ftp.PutFile(big.c_str(), "big.bin")) << ErrorText(ftp);
    ASSERT_TRUE(ftp.LastIncompleteUpload().has_value()) << ErrorText(ftp);
    EXPECT_EQ(ftp.LastIncompleteUpload()->remoteName, "big.bin");
    fs::remove(hold);
    stop.file.clear();
    const std::string small = ProcessTempDir() + "/late-small.bin";
    WriteFile(small, "after");
    ASSERT_TRUE(ftp.PutFile(small.c_str(), "small.bin")) << ErrorText(ftp);
    EXPECT_EQ(ReadFile(remote + "/small.bin"), "after");
    ftp.Disconnect();
}

namespace {
// Marks the moment a command that makes a file (STOR, APPE) has gone to the server, plain or
// sealed in a TLS record: the sending thread makes the file HOLD_MARK and is then held HOLD_MS, as
// a loaded machine may hold it before it counts what it sent. It keeps to the program it is
// preloaded into.
constexpr char kCommandLeftShim[] = R"(#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
__attribute__((constructor)) static void only_here(void) { unsetenv("LD_PRELOAD"); }
static int makes_file(const void* data, size_t size) {
    return size >= 5 && (memcmp(data, "STOR ", 5) == 0 || memcmp(data, "APPE ", 5) == 0);
}
static __thread int sealed;
int SSL_write(void* ssl, const void* data, int size) {
    int (*real)(void*, const void*, int) = (int (*)(void*, const void*, int))dlsym(RTLD_NEXT, "SSL_write");
    if (size > 0 && makes_file(data, (size_t)size))
        sealed = 1;
    return real(ssl, data, size);
}
ssize_t send(int fd, const void* data, size_t size, int flags) {
    ssize_t (*real)(int, const void*, size_t, int) = (ssize_t(*)(int, const void*, size_t, int))dlsym(RTLD_NEXT, "send");
    ssize_t sent = real(fd, data, size, flags);
    if (sent > 0 && (sealed || makes_file(data, size))) {
        sealed = 0;
        const char* mark = getenv("HOLD_MARK");
        int made = mark ? open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644) : -1;
        if (made >= 0)
            close(made);
        const char* ms = getenv("HOLD_MS");
        long v = ms ? atol(ms) : 0;
        struct timespec t = { v / 1000, (v % 1000) * 1000000L };
        nanosleep(&t, 0);
    }
    return sent;
}
)";

// The monitor's looks once the command left (the shim's mark): the n-th says stop, and so does every
// later one, as a pressed Cancel does. Each look before it says go on only after longer than the
// heartbeat, so that the monitor's next chance to look is taken.
struct StopAtLook {
    bool Stop()
    {
        if (n == 0 || !fs::exists(mark))
            return false;
        if (++looks >= n)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return false;
    }
    std::string mark;
    int n = 0;
    int looks = 0;
};

class StopAtLookFtp : public TvFtpProgress {
public:
    explicit StopAtLookFtp(StopAtLook& look)
        : m_look(look)
    {
    }
    void AbortCheck(bool* abort) override
    {
        if (m_look.Stop())
            *abort = true;
    }

private:
    StopAtLook& m_look;
};

class StopAtLookEvent : public ProgressEvent {
public:
    explicit StopAtLookEvent(StopAtLook& look)
        : m_look(look)
    {
    }
    void OnAbortCheck(bool* abort) override
    {
        if (m_look.Stop())
            *abort = true;
    }
    void OnHeartbeat(int, bool* abort) override
    {
        if (m_look.Stop())
            *abort = true;
    }

private:
    StopAtLook& m_look;
};
} // namespace

// A stop at any moment once the command that makes the file has left, from the count of its own
// bytes through the wait for the server's first answer to the first byte of data: the server has
// the command and may have made the file, or cut the copy it had, so the file is named as cut with
// the bytes that left, never fewer than the server holds; the server's answers to it are read as
// its own, and the next file goes up whole on the same session. STOR and APPE, passive and active,
// plain and over TLS. The test runs again in a child of the test program into which a shim is
// preloaded that marks and holds the moment the command left.
TEST(FtpUpload, AStopOnceTheCommandLeftNamesTheFileAndKeepsTheSessionInStep)
{
    if (!std::getenv("HOLD_MARK")) {
        EXPECT_TRUE(testmain::PassesInChild(testmain::BuildShim(ProcessTempDir(), "command_left", kCommandLeftShim),
            { "HOLD_MARK=" + ProcessTempDir() + "/command-left", "HOLD_MS=50" }));
        return;
    }
    struct Case {
        const char* what;
        Server server;
        bool passive;
        bool append;
        bool sessionMayEnd = false;
    } cases[] = {
        { "STOR, passive", kPyftpd, true, false },
        { "STOR, active", kPyftpd, false, false },
        { "APPE, passive", kPyftpd, true, true },
        { "STOR over TLS, passive", kVsftpdTls, true, false, true },
    };
    const std::string bytes = Pattern(24 << 20, 71);
    const std::string big = ProcessTempDir() + "/left-big.bin";
    WriteFile(big, bytes);
    const std::string small = ProcessTempDir() + "/left-small.bin";
    WriteFile(small, "after the stop");
    int folders = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StopAtLook look;
        look.mark = std::getenv("HOLD_MARK");
        StopAtLookFtp progress(look);
        TvFtp2 ftp;
        ftp.SetCallback(&progress);
        ftp.SetHeartbeatMs(20);
        const std::string folder = "left" + std::to_string(++folders);
        const std::string remote = ConnectTo(ftp, c.server, folder);
        ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
        ftp.SetPassive(c.passive);
        Ftp2& engine = ftp.Impl().Engine();
        // The first eight looks once the command left, then every doubling until one comes once
        // data has left: a slow build's TLS handshake on the data connection outlasts eight.
        bool dataLeft = false;
        for (int n = 1; n <= 8 || (!dataLeft && n <= 256); n = n < 8 ? n + 1 : n * 2) {
            SCOPED_TRACE("stopped at look " + std::to_string(n));
            const std::string name = "big-" + std::to_string(n) + ".bin";
            fs::remove(look.mark);
            look.n = n;
            look.looks = 0;
            std::int64_t sent = 0;
            if (c.append) {
                StopAtLookEvent event(look);
                ProgressMonitor monitor(&event, std::int64_t(bytes.size()));
                MemoryDataSource source(bytes.data(), unsigned(bytes.size()));
                CapturingLog log;
                EXPECT_FALSE(engine.UploadFromSource(true, name, source, &monitor, log)) << log.Text();
                sent = engine.LastUploadSent();
            } else {
                EXPECT_FALSE(ftp.PutFile(big.c_str(), name.c_str()));
                const auto named = ftp.LastIncompleteUpload();
                ASSERT_TRUE(named.has_value()) << ErrorText(ftp);
                EXPECT_EQ(named->remoteName, name);
                EXPECT_EQ(named->fate, TvFtpFate::Cut);
                EXPECT_EQ(named->totalBytes, std::int64_t(bytes.size()));
                sent = named->bytesSent;
            }
            ASSERT_GE(look.looks, n) << "the stop never came";
            EXPECT_EQ(engine.LastUploadFate(), Ftp2::UploadFate::kCut);
            EXPECT_LT(sent, std::int64_t(bytes.size()));
            dataLeft = dataLeft || sent > 0;

            look.n = 0;
            const std::string next = "small-" + std::to_string(n) + ".bin";
            const bool up = ftp.PutFile(small.c_str(), next.c_str());
            if (!up && c.sessionMayEnd) {
                // The server ended the session (vsftpd does when a TLS data connection goes before its
                // handshake): that is told, by the owed answer's read before this file's first command
                // or, where the stopped call read the STOR's first answer and met the end with it, as
                // no connection; nothing of it is taken for the next command's answer.
                const std::string told = ErrorText(ftp);
                EXPECT_TRUE(told.find("The answer to the command before did not come; this command was not sent.")
                        != std::string::npos
                    || told.find(Ftp2::kNotConnected) != std::string::npos)
                    << told;
                EXPECT_FALSE(ftp.IsConnected());
                ASSERT_EQ(ConnectTo(ftp, c.server, folder), remote) << ErrorText(ftp);
                ftp.SetPassive(c.passive);
                ASSERT_TRUE(ftp.PutFile(small.c_str(), next.c_str())) << ErrorText(ftp);
            } else
                ASSERT_TRUE(up) << ErrorText(ftp);
            EXPECT_FALSE(ftp.LastIncompleteUpload().has_value());
            EXPECT_EQ(ReadFile(remote + "/" + next), "after the stop");
            // Its answers were read before the next file's commands: the server is done with it.
            std::error_code ec;
            const auto held = fs::file_size(remote + "/" + name, ec);
            EXPECT_FALSE(ec) << "the server made no " << name;
            EXPECT_LE(std::int64_t(held), sent);
            const std::string arrived = ReadFile(remote + "/" + name);
            EXPECT_TRUE(arrived == bytes.substr(0, arrived.size()));
        }
        EXPECT_TRUE(dataLeft) << "no look came once data had left";
        ftp.Disconnect();
    }
}

// A STOR the server refuses as a stop comes: stopped as the command left, to vsftpd as a drop box
// that writes over nothing and holds an earlier copy (its 553 comes at once), or while a refusal a
// second late is awaited (the scripted peer). The refusal is read before the call ends and tells
// the file: not uploaded, no copy named as cut, the server's copy as it was, and the next file goes
// up on the same session. Passive and active. The test runs again in a child of the test program
// into which the shim that marks the moment the command left is preloaded.
TEST(FtpUpload, AStorRefusedAsAStopComesIsToldAsRefusedNotCut)
{
    if (!std::getenv("HOLD_MARK")) {
        EXPECT_TRUE(testmain::PassesInChild(testmain::BuildShim(ProcessTempDir(), "command_left", kCommandLeftShim),
            { "HOLD_MARK=" + ProcessTempDir() + "/refused-left", "HOLD_MS=50" }));
        return;
    }
    ScriptedFtp peer("slow-refusal");
    const std::string script = R"({"replies": {"USER": ["230 in\r\n"], "CWD": ["250 ok\r\n"],
        "PASV": ["227 Entering Passive Mode ({pasv})\r\n"],
        "STOR": ["{pause 1}553 Could not create file.\r\n", "150 go\r\n"]}})";
    const std::string earlier = "p1.jpg of an earlier run";
    const std::string big = ProcessTempDir() + "/refused-big.bin";
    WriteFile(big, Pattern(4 << 20, 83));
    const std::string small = ProcessTempDir() + "/refused-small.bin";
    WriteFile(small, "after the refusal");
    const std::string mark = std::getenv("HOLD_MARK");
    for (const bool vsftpd : { true, false })
        for (const bool passive : { true, false }) {
            SCOPED_TRACE(std::string(vsftpd ? "vsftpd, stopped as the STOR left" : "a refusal a second late")
                + (passive ? ", passive" : ", active"));
            fs::remove(mark);
            // The first look once the command left says stop, and so does every later one.
            StopAtLook look;
            look.mark = mark;
            look.n = vsftpd ? 1 : 0;
            class Stopping : public StopAtLookFtp {
            public:
                using StopAtLookFtp::StopAtLookFtp;
                void AbortCheck(bool* abort) override
                {
                    StopAtLookFtp::AbortCheck(abort);
                    if (refusalAwaited && refusalAwaited())
                        *abort = true;
                }
                std::function<bool()> refusalAwaited;
            } progress(look);
            if (!vsftpd)
                progress.refusalAwaited = [&peer] { return peer.Commands().find("STOR p1.jpg") != std::string::npos; };
            TvFtp2 ftp;
            ftp.SetCallback(&progress);
            ftp.SetHeartbeatMs(20);
            std::string remote;
            if (vsftpd) {
                remote = ConnectTo(ftp, kVsftpdNoOverwrite, std::string("refused-") + (passive ? "passive" : "active"));
                ASSERT_FALSE(remote.empty()) << ErrorText(ftp);
                WriteFile(remote + "/p1.jpg", earlier);
            } else {
                peer.Script(script);
                ftp.SetHostname("127.0.0.1");
                ftp.SetPort(peer.Port());
                ftp.SetUsername("anonymous");
                ftp.SetPassword("");
                ASSERT_TRUE(ftp.Connect() && ftp.ChangeRemoteDir("/up")) << ErrorText(ftp);
            }
            ftp.SetPassive(passive);
            EXPECT_FALSE(ftp.PutFile(big.c_str(), "p1.jpg"));
            EXPECT_TRUE(vsftpd ? look.looks >= 1 : peer.Commands().find("STOR p1.jpg") != std::string::npos)
                << "the stop never came";
            EXPECT_FALSE(ftp.LastIncompleteUpload().has_value()) << "named as cut";
            EXPECT_TRUE(ftp.LastFileRefused());
            EXPECT_EQ(ftp.Impl().Engine().LastUploadFate(), Ftp2::UploadFate::kNothingSent);
            EXPECT_NE(ErrorText(ftp).find("553 Could not create file."), std::string::npos) << ErrorText(ftp);
            if (vsftpd) {
                EXPECT_EQ(ReadFile(remote + "/p1.jpg"), earlier);
            }

            // The refusal was read as the upload's own answer: the next file goes up on the session.
            look.n = 0;
            progress.refusalAwaited = nullptr;
            ASSERT_TRUE(ftp.PutFile(small.c_str(), "p2.jpg")) << ErrorText(ftp);
            if (vsftpd) {
                EXPECT_EQ(ReadFile(remote + "/p2.jpg"), "after the refusal");
            } else {
                EXPECT_NE(peer.Commands().find("DATA after the refusal"), std::string::npos) << peer.Commands();
            }
            ftp.Disconnect();
        }
}

namespace {
// Says stop once, at its first question once the mark is there, and go on at every other: a stop
// said once, as a signal is.
class StopOnceMarked : public TvFtpProgress {
public:
    void PercentDone(int, bool* abort) override
    {
        if (Stop())
            *abort = true;
    }
    void AbortCheck(bool* abort) override
    {
        if (Stop())
            *abort = true;
    }
    bool Stop()
    {
        if (said || mark.empty() || !fs::exists(mark))
            return false;
        said = true;
        return true;
    }
    std::string mark;
    bool said = false;
};
} // namespace

// A stop said once, as the answer to one of a transfer's commands is read (the reader's own count
// hears it): the login's USER, PASS and TYPE, the CWD, PASV, EPSV or PORT, the STOR's first answer
// and its final one. The stop is kept to the end of the call that heard it: no later command that
// makes a file leaves, nor any data, the call fails, and the server keeps its earlier copy whole;
// once the STOR had left, its file is named as cut with no byte sent; heard with the final answer,
// the file is up whole. Passive and active, plain (pyftpdlib, over IPv6 for EPSV) and over TLS
// (vsftpd writing over files). The test runs again in a child of the test program into which a shim
// is preloaded that marks and holds the moment an answer came.
TEST(FtpUpload, AStopHeardAsAnAnswerIsReadLetsNothingMoreLeave)
{
    if (!std::getenv("ANSWER_MARK")) {
        EXPECT_TRUE(testmain::PassesInChild(testmain::BuildShim(ProcessTempDir(), "answer_read", kAnswerReadShim),
            { "ANSWER_MARK=" + ProcessTempDir() + "/answer-read", "ANSWER_MS=350" }));
        return;
    }
    ASSERT_TRUE(TrustTestCa());
    struct Way {
        const char* name;
        bool tls;
        bool passive;
        bool ipv6;
    } ways[] = {
        { "pyftpdlib, passive", false, true, false },
        { "pyftpdlib, active", false, false, false },
        { "pyftpdlib over IPv6, passive", false, true, true },
        { "vsftpd over TLS, passive", true, true, false },
        { "vsftpd over TLS, active", true, false, false },
    };
    enum Outcome { kNoStor, kNoData, kWhole };
    struct Moment {
        const char* verb; // "" for the way's data command
        int nth;
        Outcome outcome;
    } moments[] = {
        { "USER", 1, kNoStor },
        { "PASS", 1, kNoStor },
        { "TYPE", 1, kNoStor },
        { "CWD", 1, kNoStor },
        { "", 1, kNoStor },
        { "STOR", 1, kNoData },
        { "STOR", 2, kWhole },
    };
    const std::string bytes = Pattern(1 << 20, 97);
    const std::string big = ProcessTempDir() + "/answer-big.bin";
    WriteFile(big, bytes);
    const std::string earlier = "the server's earlier copy";
    const std::string mark = std::getenv("ANSWER_MARK");
    int row = 0;
    for (const Way& way : ways) {
        const Vsftpd::Kind kind = Vsftpd::ReplacingTls;
        MlsdFtp& pyftpd = way.ipv6 ? MlsdFtp::Ipv6Instance() : MlsdFtp::Instance();
        for (const Moment& moment : moments) {
            const std::string verb = *moment.verb ? moment.verb : way.ipv6 ? "EPSV" : way.passive ? "PASV" : "PORT";
            // vsftpd asks an anonymous user for no password.
            if (way.tls && verb == "PASS")
                continue;
            SCOPED_TRACE(std::string(way.name) + ", stopped at answer " + std::to_string(moment.nth) + " to " + verb);
            const std::string folder = "answer-" + std::to_string(++row);
            const std::string name = "p" + std::to_string(row) + ".jpg";
            const std::string local = (way.tls ? Vsftpd::Instance(kind).UploadDir() : pyftpd.Root()) + "/" + folder;
            fs::create_directories(local);
            fs::permissions(local, fs::perms(0777));
            WriteFile(local + "/" + name, earlier);
            fs::remove(mark);
            setenv("ANSWER_VERB", verb.c_str(), 1);
            setenv("ANSWER_NTH", std::to_string(moment.nth).c_str(), 1);
            StopOnceMarked progress;
            progress.mark = mark;
            TvFtp2 ftp;
            ftp.SetCallback(&progress);
            ftp.SetHeartbeatMs(20);
            ftp.SetHostname(way.tls ? "localhost" : way.ipv6 ? "::1" : "127.0.0.1");
            ftp.SetPort(way.tls ? Vsftpd::Instance(kind).Port() : pyftpd.Port());
            ASSERT_NE(way.tls ? Vsftpd::Instance(kind).Port() : pyftpd.Port(), 0);
            ftp.SetUsername("anonymous");
            ftp.SetPassword("");
            ftp.SetPassive(way.passive);
            ftp.Impl().Engine().AuthTls = way.tls;
            // As a caller goes on only after a call that did not fail.
            const bool connected = ftp.Connect();
            const bool entered = connected && ftp.ChangeRemoteDir((way.tls ? local : "/" + folder).c_str());
            const bool up = entered && ftp.PutFile(big.c_str(), name.c_str());
            unsetenv("ANSWER_VERB");
            ASSERT_TRUE(progress.said) << "the stop never came: " << ErrorText(ftp);
            const std::string held = ReadFile(local + "/" + name);
            const auto named = ftp.LastIncompleteUpload();
            switch (moment.outcome) {
            case kNoStor:
                EXPECT_FALSE(up);
                EXPECT_FALSE(named.has_value());
                EXPECT_EQ(held, earlier) << "the earlier copy was written over";
                EXPECT_EQ(way.tls ? Occurrences(Vsftpd::Instance(kind).TransferLog(), "\"STOR " + name + "\"")
                                  : Occurrences(pyftpd.Commands(), "STOR " + name + "\n"),
                    0u);
                break;
            case kNoData:
                EXPECT_FALSE(up);
                ASSERT_TRUE(named.has_value()) << ErrorText(ftp);
                EXPECT_EQ(named->fate, TvFtpFate::Cut);
                EXPECT_EQ(named->bytesSent, 0);
                // The STOR may have emptied the earlier copy; nothing of the file reached it.
                EXPECT_TRUE(held == earlier || held.empty()) << held.size() << " bytes on the server";
                break;
            case kWhole:
                EXPECT_TRUE(up) << ErrorText(ftp);
                EXPECT_FALSE(named.has_value());
                EXPECT_TRUE(held == bytes) << held.size() << " bytes on the server";
                break;
            }
            ftp.Disconnect();
        }
    }
}

// A folder tree whose folder steps each ask on a monitor of their own (the PWD, the CWD into the
// tree's folder, the MKD of a folder below it): a stop said once as one of their answers is read
// ends the tree there, and no file of it is sent, neither the one below whose earlier copy the
// server holds. The test runs again in a child of the test program into which the shim that marks
// and holds the moment an answer came is preloaded.
TEST(FtpUpload, AStopHeardAsATreesFolderStepIsAnsweredEndsTheTree)
{
    if (!std::getenv("ANSWER_MARK")) {
        EXPECT_TRUE(testmain::PassesInChild(testmain::BuildShim(ProcessTempDir(), "answer_read", kAnswerReadShim),
            { "ANSWER_MARK=" + ProcessTempDir() + "/tree-answer-read", "ANSWER_MS=350" }));
        return;
    }
    MlsdFtp& server = MlsdFtp::Instance();
    ASSERT_GT(server.Port(), 0);
    const std::string tree = ProcessTempDir() + "/stopped-tree";
    WriteFile(tree + "/sub/p1.jpg", Pattern(1 << 20, 5));
    const std::string mark = std::getenv("ANSWER_MARK");
    int row = 0;
    for (const char* verb : { "PWD", "CWD", "MKD" }) {
        SCOPED_TRACE(std::string("stopped at the answer to ") + verb);
        const std::string folder = "tree-" + std::to_string(++row);
        const std::string local = server.Root() + "/" + folder;
        WriteFile(local + "/sub/p1.jpg", "the server's earlier copy");
        fs::remove(mark);
        StopOnceMarked progress;
        progress.mark = mark;
        TvFtp2 ftp;
        ftp.SetCallback(&progress);
        ftp.SetHeartbeatMs(20);
        ftp.SetHostname("127.0.0.1");
        ftp.SetPort(server.Port());
        ftp.SetUsername("anonymous");
        ftp.SetPassword("");
        ftp.SetPassive(true);
        ASSERT_TRUE(ftp.Connect() && ftp.ChangeRemoteDir(("/" + folder).c_str())) << ErrorText(ftp);
        const std::size_t before = server.Commands().size();
        setenv("ANSWER_VERB", verb, 1);
        setenv("ANSWER_NTH", "1", 1);
        EXPECT_FALSE(ftp.PutTree(tree.c_str()));
        unsetenv("ANSWER_VERB");
        ASSERT_TRUE(progress.said) << "the stop never came: " << ErrorText(ftp);
        EXPECT_EQ(ReadFile(local + "/sub/p1.jpg"), "the server's earlier copy");
        const std::string commands = server.Commands().substr(before);
        EXPECT_EQ(commands.find("STOR"), std::string::npos) << commands;
        ftp.Disconnect();
    }
}
