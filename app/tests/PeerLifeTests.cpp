// Servers the tests start end with the test, however it ends (D592): a peer killed in the middle
// of a test takes its server with it, and so does a test program that was killed.

#include "AppTestSupport.h"
#include "FtpPeer.h"

#include "platform/crypto/tests/TestPki.h"
#include "platform/testmain/ChildRuns.h"
#include "platform/testmain/TestProcesses.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace apptest;
using testmain::Described;
using testmain::LeftRunning;
using testmain::ProcessId;
using testmain::ServerLoopbackPort;

namespace {

constexpr const char* kListVariable = "VORNALT_PEER_LIFE_LIST";

class PeerLife : public ScratchFolderTest { };
class PeerLifeChild : public ScratchFolderTest { };

} // namespace

// Run only by the test below, as a second test program: starts servers as the tests do, writes
// down every process below it, and is killed.
TEST_F(PeerLifeChild, StartsServersAndIsKilled)
{
    const char* list = std::getenv(kListVariable);
    if (!list)
        GTEST_SKIP() << "only run as a child process";
    FtpPeer vsftpd("ftp_vsftpd_peer.py", Root() / "vsftpd" / "home");
    FtpPeer pyftpdlib("ftp_peer.py", Root() / "pyftpdlib" / "home");
    UpdatePeer update;
    fs::create_directories(Root() / "update");
    ASSERT_GT(vsftpd.Port(), 0);
    ASSERT_GT(pyftpdlib.Port(), 0);
    ASSERT_GT(update.Start(Root() / "update"), 0);
    {
        std::ofstream out(list);
        for (const ProcessId& p : testmain::Descendants(getpid()))
            out << p.pid << " " << p.start << "\n";
    }
    raise(SIGKILL);
}

// A peer that ends after forking its server but before the server asked for the signal at its
// death takes the server with it all the same. strace holds every prctl back for 3 s, so that the
// end lands in that gap.
TEST_F(PeerLife, AServerEndsWithAStarterThatEndedBeforeItWasTied)
{
    if (access("/usr/bin/strace", X_OK) != 0)
        GTEST_SKIP() << "strace is not installed (scripts/setup installs it)";
    const vornalt::testpki::Pki& pki = vornalt::testpki::Pki::Get();
    const std::string source = VORNALT_SOURCE_DIR;
    fs::create_directories(Root() / "vsftpd" / "home");
    fs::create_directories(Root() / "www");
    const struct {
        const char* server;
        std::vector<std::string> starter;
        bool needsVsftpd;
    } cases[] = {
        { "vsftpd", { "/usr/bin/python3", source + "/app/tests/ftp_vsftpd_peer.py", (Root() / "vsftpd" / "home").string() },
            true },
        { "openssl s_server", { "/usr/bin/python3", source + "/components/net/http/tests/www_server.py",
                                  (Root() / "www").string(), pki.Path("leaf.pem"), pki.Path("leaf.key") },
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        if (c.needsVsftpd && access("/usr/sbin/vsftpd", X_OK) != 0)
            continue;
        std::vector<std::string> argv { "/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=prctl", "-e",
            "inject=prctl:delay_enter=3000000" };
        argv.insert(argv.end(), c.starter.begin(), c.starter.end());
        std::vector<char*> raw;
        for (std::string& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        const pid_t parent = getpid();
        const pid_t tracer = fork();
        ASSERT_GE(tracer, 0);
        if (tracer == 0) {
            testmain::TieToTest(parent);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execv(raw[0], raw.data());
            _exit(127);
        }
        // The starter, once it has forked its server.
        std::vector<ProcessId> starter, server;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (server.empty() && std::chrono::steady_clock::now() < giveUp) {
            starter = testmain::Children(tracer);
            if (!starter.empty())
                server = testmain::Children(starter[0].pid);
            if (server.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (server.empty()) {
            testmain::EndTied(tracer);
            ADD_FAILURE() << "the starter never forked its server";
            continue;
        }
        EXPECT_EQ(kill(starter[0].pid, SIGKILL), 0);
        const std::vector<ProcessId> left = LeftRunning(server);
        EXPECT_TRUE(left.empty()) << "still running after its starter was killed:" << Described(left);
        testmain::EndTied(tracer);
    }
}

TEST_F(PeerLife, AServerEndsWhenItsPeerIsKilledInTheMiddleOfATest)
{
    if (access("/usr/sbin/vsftpd", X_OK) != 0)
        GTEST_SKIP() << "vsftpd is not installed (scripts/setup installs it)";
    FtpPeer peer("ftp_vsftpd_peer.py", Root() / "home");
    ASSERT_GT(peer.Port(), 0);
    // The vsftpd the peer started; the session it forked for the peer's greeting probe may still
    // be ending below it, and is left to end as it will.
    const std::vector<ProcessId> server = testmain::Children(peer.process.Pid());
    ASSERT_EQ(server.size(), 1u) << "the peer's vsftpd" << Described(server);
    ASSERT_NE(Described(server).find("/usr/sbin/vsftpd "), std::string::npos) << Described(server);
    const std::vector<ProcessId> below = testmain::Descendants(peer.process.Pid());
    ASSERT_EQ(kill(peer.process.Pid(), SIGKILL), 0);
    const std::vector<ProcessId> left = LeftRunning(below);
    EXPECT_TRUE(left.empty()) << "still running after its peer was killed:" << Described(left);
}

// Another server took the port the peer picked before its vsftpd bound it, and greets there: the
// peer starts its vsftpd again on another port and reports that one, and serves until its input
// closes (the vsftpd that failed must leave that input as it was).
TEST_F(PeerLife, APeerWhosePortAnotherServerTookReportsItsOwnServersPort)
{
    if (access("/usr/sbin/vsftpd", X_OK) != 0)
        GTEST_SKIP() << "vsftpd is not installed (scripts/setup installs it)";
    const int taken = ServerLoopbackPort();
    FtpPeer peer("port_taken_peer.py", Root() / "home", { std::to_string(taken) });
    ASSERT_GT(peer.Port(), 0);
    EXPECT_NE(peer.Port(), taken);
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(s, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(peer.Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    char greeting[64] = {};
    const ssize_t n = recv(s, greeting, sizeof greeting - 1, 0);
    close(s);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(greeting).rfind("220 (vsFTPd", 0), 0u) << greeting;
    EXPECT_EQ(peer.process.EndByItsInput(), 0) << "the peer did not serve until its input closed";
}

TEST_F(PeerLife, ServersEndWithATestProgramThatWasKilled)
{
    if (access("/usr/sbin/vsftpd", X_OK) != 0)
        GTEST_SKIP() << "vsftpd is not installed (scripts/setup installs it)";
    if (const std::string why = testmain::WhyThisProgramCannotStartAgain(); !why.empty())
        GTEST_SKIP() << why;
    const fs::path list = Root() / "processes";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv(kListVariable, list.c_str(), 1);
        execl(testmain::kThisProgram, program_invocation_name, "--gtest_filter=PeerLifeChild.*", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child did not get as far as its kill";
    std::vector<ProcessId> started;
    std::ifstream in(list);
    for (ProcessId p; in >> p.pid >> p.start;)
        started.push_back(p);
    // Three peers and vsftpd.
    ASSERT_GE(started.size(), 4u) << Described(started);
    const std::vector<ProcessId> left = LeftRunning(started);
    EXPECT_TRUE(left.empty()) << "still running after their test program was killed:" << Described(left);
}
