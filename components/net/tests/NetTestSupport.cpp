/*
 * Runs helper servers as child processes for the transport tests. Start forks the program with
 * pipes on its standard input and output and reads its first lines until one names the port.
 * Closing the input is the signal to end, used by both Stop and EndByItsInput.
 */
#include "NetTestSupport.h"

#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

bool PeerProcess::Start(const std::vector<std::string>& argv)
{
    // A second call starts nothing and ignores its arguments; it repeats whether a port was found.
    if (m_pid > 0)
        return m_port > 0;
    // Close-on-exec: a peer or server started later must not hold this peer's input open.
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    // Built before the fork, so the child need not allocate between fork and exec.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        testmain::TieToTest(parent);
        // The copies made by dup2 lose close-on-exec, so 0 and 1 survive the exec while the
        // original pipe ends close.
        dup2(in[0], 0);
        dup2(out[1], 1);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    // While the parent held this write end, ReadLine would never see the peer's output end.
    close(out[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        return false;
    }
    m_pid = pid;
    m_stdin = in[1];
    m_stdout = out[0];
    // Python peers print "port N"; openssl s_server, given port 0, "ACCEPT 127.0.0.1:N" once it
    // listens.
    for (int i = 0; i < 20 && m_port == 0; ++i) {
        std::string line = ReadLine();
        if (line.rfind("port ", 0) == 0)
            m_port = std::atoi(line.c_str() + 5);
        else if (line.rfind("ACCEPT ", 0) == 0 && line.rfind(':') != std::string::npos)
            m_port = std::atoi(line.c_str() + line.rfind(':') + 1);
        else if (line.empty())
            break;
    }
    return m_port > 0;
}

std::string PeerProcess::ReadLine()
{
    std::string line;
    char c;
    // Reads byte by byte, so nothing after the newline is taken from the pipe and lost to the next
    // call.
    while (m_stdout >= 0 && read(m_stdout, &c, 1) == 1) {
        if (c == '\n')
            break;
        line += c;
    }
    return line;
}

void PeerProcess::Stop()
{
    if (m_stdin >= 0)
        close(m_stdin);
    testmain::EndTied(m_pid);
    if (m_stdout >= 0)
        close(m_stdout);
    // With the fields reset, a repeated Stop closes no descriptor twice and Start can run again.
    m_stdin = m_stdout = m_pid = -1;
    m_port = 0;
}

int PeerProcess::EndByItsInput()
{
    if (m_pid <= 0)
        return -1;
    close(m_stdin);
    m_stdin = -1;
    // Ended, not reaped, so that Stop still ends what is left of its group.
    siginfo_t info {};
    // 1200 rounds of 50 ms make the minute.
    for (int i = 0; i < 1200; ++i) {
        info = {};
        if (waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == m_pid)
            break;
        usleep(50000);
    }
    // A peer ended by a signal has another si_code and counts as -1.
    const int status = info.si_pid == m_pid && info.si_code == CLD_EXITED ? info.si_status : -1;
    Stop();
    return status;
}

int ScriptedPeerPort()
{
    static PeerProcess peer;
    static bool started = peer.Start({ "python3", VORNALT_SOURCE_DIR "/components/net/tests/scripted_peer.py" });
    return started ? peer.Port() : 0;
}
