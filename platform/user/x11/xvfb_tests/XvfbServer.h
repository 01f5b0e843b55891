#pragma once
// Starting a private Xvfb for a test: a free display picked by the server itself, no TCP, a
// true-colour screen (1280 x 1024 unless the test asks for another size), ended with the test
// process if the test is killed.
//
// Picking its display, the server writes three lines for each display number it finds taken,
// some thirty on a busy machine: they would bury the test's own output. What it writes goes to
// `output` instead (appended), or to a file of its own that goes with it; what it wrote is shown
// when it gave no display.

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/types.h>
#include <csignal>
#include <unistd.h>

namespace xvfbtest {

// The server's words without its notes on display numbers it found taken.
inline std::string WithoutProbing(const std::string& text)
{
    std::string kept;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find("_XSERVTrans") == std::string::npos)
            kept += line + "\n";
    return kept;
}

// The display name (":N"), empty when the server did not start; `server` gets its process.
// `screen` is Xvfb's "WxHxD".
inline std::string StartXvfb(pid_t& server, const char* screen = "1280x1024x24", const std::string& output = {})
{
    int said = -1;
    if (!output.empty()) {
        said = open(output.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    } else {
        std::string name = (std::filesystem::temp_directory_path() / "xvfb-XXXXXX").string();
        said = mkostemp(name.data(), O_CLOEXEC);
        if (said >= 0)
            unlink(name.c_str());
    }
    int fds[2];
    if (said < 0 || pipe(fds) != 0) {
        if (said >= 0)
            close(said);
        return {};
    }
    const off_t before = lseek(said, 0, SEEK_END);
    const pid_t parent = getpid();
    server = fork();
    if (server < 0) {
        close(fds[0]);
        close(fds[1]);
        close(said);
        return {};
    }
    if (server == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlives a test that was killed
        if (getppid() != parent)
            _exit(1); // killed before the signal was asked for
        close(fds[0]);
        // Before fd 3 is taken: the file may be fd 3 itself.
        dup2(said, 2);
        if (fds[1] != 3) {
            dup2(fds[1], 3);
            close(fds[1]);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", screen, "-noreset",
            static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        std::string text;
        char buffer[4096];
        ssize_t n;
        for (off_t at = before; (n = pread(said, buffer, sizeof buffer, at)) > 0; at += n)
            text.append(buffer, size_t(n));
        std::fprintf(stderr, "Xvfb gave no display; it said:\n%s", WithoutProbing(text).c_str());
    }
    close(said);
    return number.empty() ? std::string() : ":" + number;
}

} // namespace xvfbtest
