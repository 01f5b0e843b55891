// The mail servers the tests start end with a test program that was killed (D592): exim, which
// drops to another user (and with it the signal its parent's end would send), and the peers.

#include "components/mail/tests/SmtpTestSupport.h"
#include "platform/testmain/ChildRuns.h"
#include "platform/testmain/TestProcesses.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using testmain::ProcessId;

namespace {

constexpr const char* kListVariable = "VORNALT_SERVER_LIFE_LIST";

} // namespace

// Run only by the test below, as a second test program: starts the servers, writes down every
// process below it, and is killed.
TEST(ServerLifeChild, StartsServersAndIsKilled)
{
    const char* list = std::getenv(kListVariable);
    if (!list)
        GTEST_SKIP() << "only run as a child process";
    ASSERT_GT(smtptest::EximPeer().port, 0) << "exim4 did not start:\n" << smtptest::EximPeer().startFailure;
    ASSERT_GT(smtptest::ScriptedPeer("plain").port, 0);
    {
        std::ofstream out(list);
        for (const ProcessId& p : testmain::Descendants(getpid()))
            out << p.pid << " " << p.start << "\n";
    }
    raise(SIGKILL);
}

TEST(ServerLife, EximAndThePeersEndWithATestProgramThatWasKilled)
{
    if (const std::string why = smtptest::EximCannotRunHere(); !why.empty())
        GTEST_SKIP() << why;
    if (const std::string why = testmain::WhyThisProgramCannotStartAgain(); !why.empty())
        GTEST_SKIP() << why;
    const std::string list = smtptest::TempFolder() + "/processes";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv(kListVariable, list.c_str(), 1);
        execl(testmain::kThisProgram, program_invocation_name, "--gtest_filter=ServerLifeChild.*", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child did not get as far as its kill";
    std::vector<ProcessId> started;
    std::ifstream in(list);
    for (ProcessId p; in >> p.pid >> p.start;)
        started.push_back(p);
    // exim (with its keeper and a process of its own) and the scripted peer.
    ASSERT_GE(started.size(), 3u) << testmain::Described(started);
    const std::vector<ProcessId> left = testmain::LeftRunning(started);
    EXPECT_TRUE(left.empty()) << "still running after their test program was killed:" << testmain::Described(left);
}
