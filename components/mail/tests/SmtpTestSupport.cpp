#include "components/mail/tests/SmtpTestSupport.h"

#include "components/net/tests/NetTestSupport.h"
#include "components/net/tests/TestPki.h"
#include "platform/testkit/MadeFolder.h"
#include "platform/testkit/OtherUser.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace smtptest {

namespace {

struct Running {
    Peer peer;
    // The scripted peers talk over pipes; exim runs without them.
    PeerProcess process;
    pid_t pid = -1;
    ~Running()
    {
        process.Stop();
        testmain::EndTied(pid);
        std::error_code ignored;
        std::filesystem::remove_all(peer.folder, ignored);
    }
};

// The folder of this process that holds every folder the tests ask for; it goes when the process
// ends. Open to pass through: exim, running as another user, works in a folder inside. Throws,
// saying why, when it cannot be made, and again at each later call.
const std::string& ProcessFolder()
{
    struct Folder {
        std::string path;
        Folder()
            : path(testkit::MadeFolder((std::filesystem::temp_directory_path() / "vornalt-smtp-XXXXXX").string()))
        {
            if (chmod(path.c_str(), 0711) != 0) {
                const int error = errno;
                const std::string why = "cannot open " + path + " to exim: " + std::strerror(error);
                std::error_code ignored;
                std::filesystem::remove(path, ignored);
                throw std::runtime_error(why);
            }
        }
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static Folder folder;
    return folder.path;
}

std::map<std::string, std::unique_ptr<Running>>& Peers();

// Ends the peers a test started as the test ends, so that the next test finds none of their
// messages, wire logs or mail, as it does when it runs alone.
class EndPeersWithTheirTest : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override { Peers().clear(); }
};

std::map<std::string, std::unique_ptr<Running>>& Peers()
{
    // Made first, the process's folder outlives the peers that write into it.
    ProcessFolder();
    static std::map<std::string, std::unique_ptr<Running>> peers;
    static const bool heard = [] {
        testing::UnitTest::GetInstance()->listeners().Append(new EndPeersWithTheirTest); // they own it
        return true;
    }();
    (void)heard;
    return peers;
}

const Peer& Start(const std::string& key, const std::vector<std::string>& argvIn)
{
    auto& peers = Peers();
    auto found = peers.find(key);
    if (found != peers.end())
        return found->second->peer;
    auto running = std::make_unique<Running>();
    running->peer.folder = TempFolder();
    std::vector<std::string> argv = argvIn;
    argv.push_back(running->peer.folder);
    if (running->process.Start(argv))
        running->peer.port = running->process.Port();
    const Peer& peer = running->peer;
    peers.emplace(key, std::move(running));
    return peer;
}

// exim takes no log or pid path longer than 200 characters, which a long TMPDIR makes: it then
// reaches its folder through a descriptor it inherits, so it starts under any TMPDIR. The longest
// name its configuration gives in the folder decides (the pid file's passed 200 first).
bool ThroughDescriptor(const std::string& folder) { return (folder + "/server.key").size() > 200; }

} // namespace

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string TempFolder()
{
    return testkit::MadeFolder(ProcessFolder() + "/XXXXXX");
}

std::string Peer::Wire() const { return ReadFile(folder + "/wire.log"); }

std::string Peer::Message(int n) const { return ReadFile(folder + "/msg-" + std::to_string(n) + ".eml"); }

const Peer& ScriptedPeer(std::string_view scenario)
{
    return Start("scripted:" + std::string(scenario),
        {"/usr/bin/python3", std::string(VORNALT_SOURCE_DIR) + "/components/mail/tests/smtp_peer.py", std::string(scenario)});
}

const Peer& ScriptedTlsPeer(std::string_view scenario)
{
    const TestPki& pki = GetTestPki();
    return ScriptedTlsPeer(scenario, pki.serverCert, pki.serverKey);
}

const Peer& ScriptedTlsPeer(std::string_view scenario, const std::string& cert, const std::string& key)
{
    return Start("scripted-tls:" + std::string(scenario) + ":" + cert, {"/usr/bin/python3",
        std::string(VORNALT_SOURCE_DIR) + "/components/mail/tests/smtp_peer.py", std::string(scenario), cert, key});
}

const Peer& AiosmtpdPeer()
{
    return Start("aiosmtpd", {"/usr/bin/python3", std::string(VORNALT_SOURCE_DIR) + "/components/mail/tests/aiosmtpd_peer.py"});
}

std::string EximCannotRunHere()
{
    if (access("/usr/sbin/exim4", X_OK) != 0)
        return "exim4 is not installed";
    // Started by root, exim runs as nobody, who must reach the folder where it goes by its name.
    if (geteuid() != 0 || ThroughDescriptor(ProcessFolder() + "/XXXXXX"))
        return "";
    const std::string kept = testkit::UserCannotReach(ProcessFolder(), X_OK);
    return kept.empty() ? "" : "exim runs as nobody: " + kept;
}

const Peer& EximPeer()
{
    auto& peers = Peers();
    auto found = peers.find("exim");
    if (found != peers.end())
        return found->second->peer;
    auto running = std::make_unique<Running>();
    Peer& peer = running->peer;
    peer.folder = TempFolder();
    const std::string& dir = peer.folder;
    // exim drops to nobody: its folders must be open to it.
    chmod(dir.c_str(), 0777);
    mkdir((dir + "/spool").c_str(), 0777);
    mkdir((dir + "/maildir").c_str(), 0777);
    chmod((dir + "/spool").c_str(), 0777);
    chmod((dir + "/maildir").c_str(), 0777);
    const TestPki& pki = GetTestPki();
    std::ofstream(dir + "/server.pem") << ReadFile(pki.serverCert);
    std::ofstream(dir + "/server.key") << ReadFile(pki.serverKey);
    chmod((dir + "/server.pem").c_str(), 0644);
    chmod((dir + "/server.key").c_str(), 0644);
    constexpr int kFolderDescriptor = 9;
    const bool throughDescriptor = ThroughDescriptor(dir);
    const std::string seen = throughDescriptor ? "/proc/self/fd/" + std::to_string(kFolderDescriptor) : dir;
    // A port picked free may be taken by another test process before exim binds it: exim then
    // gives up at once (no start-up retries) and is started again on other ports.
    for (int attempt = 0; attempt < 5 && peer.port == 0 && access("/usr/sbin/exim4", X_OK) == 0; ++attempt) {
        int ports[5];
        for (int& p : ports)
            p = ServerLoopbackPort();
        std::string config = ReadFile(std::string(VORNALT_SOURCE_DIR) + "/components/mail/tests/data/exim.conf");
        // A caller that is not root loses exim its privilege by -C: exim then runs as that caller
        // alone, starts a daemon only where its exim_user is the caller, and writes its log only
        // to its standard error.
        const bool root = geteuid() == 0;
        const std::string user = root ? "nobody" : std::to_string(geteuid());
        const std::string group = root ? "nogroup" : std::to_string(getegid());
        const std::pair<std::string, std::string> fills[] = {{"@DIR@", seen}, {"@USER@", user}, {"@GROUP@", group},
            {"@PORT@", std::to_string(ports[0])},
            {"@PLAINPORT@", std::to_string(ports[1])}, {"@CRAMPORT@", std::to_string(ports[2])},
            {"@TLSPORT@", std::to_string(ports[3])}, {"@AFTERTLSPORT@", std::to_string(ports[4])}};
        for (const auto& fill : fills)
            for (size_t at; (at = config.find(fill.first)) != std::string::npos;)
                config.replace(at, fill.first.size(), fill.second);
        std::ofstream(dir + "/exim.conf") << config;
        std::vector<std::string> argv =
            testmain::UnderKeeper({"/usr/sbin/exim4", "-bdf", "-C", seen + "/exim.conf", "-odi"});
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        // In the foreground exim copies its log to stderr; the log file is what the tests read, and
        // where exim writes none, its standard error stands in for it.
        const std::string errors = dir + (root ? "/stderr" : "/mainlog");
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid == 0) {
            testmain::TieToTest(parent);
            const int error = open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (error >= 0)
                dup2(error, 2);
            if (throughDescriptor) {
                const int folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
                if (folder >= 0 && folder != kFolderDescriptor) {
                    dup2(folder, kFolderDescriptor);
                    close(folder);
                }
            }
            execv(args[0], args.data());
            _exit(127);
        }
        if (pid < 0)
            break;
        // Listening: exim has logged its start, which it does once every port is bound.
        std::string started = "listening for SMTP on [127.0.0.1]:{";
        bool up = false, died = false;
        for (int i = 0; i < 400 && !up && !died; ++i) {
            usleep(25000);
            died = waitpid(pid, nullptr, WNOHANG) == pid;
            up = !died && ReadFile(dir + "/mainlog").find(started) != std::string::npos;
        }
        if (!up) {
            if (!died)
                testmain::EndTied(pid);
            peer.startFailure = ReadFile(dir + "/paniclog") + ReadFile(dir + "/mainlog") + ReadFile(dir + "/stderr");
            for (const char* log : {"/mainlog", "/paniclog", "/stderr"})
                std::remove((dir + log).c_str());
            continue;
        }
        peer.startFailure.clear();
        running->pid = pid;
        peer.port = ports[0];
        peer.plainOnlyPort = ports[1];
        peer.cramOnlyPort = ports[2];
        peer.tlsPort = ports[3];
        peer.authAfterTlsPort = ports[4];
    }
    peers.emplace("exim", std::move(running));
    return peers.find("exim")->second->peer;
}

} // namespace smtptest
