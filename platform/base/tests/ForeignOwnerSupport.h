#pragma once
// Files of another owner for tests that may run as root. Root can make one (chown), but also
// changes the mode of any file; the work under test therefore runs on a thread of its own that
// has given up that power (CAP_FOWNER: capabilities belong to each thread), and meets the file as
// any other user would. Where neither can be had, the helpers say why, for the test to skip.

#include <cerrno>
#include <cstring>
#include <functional>
#include <linux/capability.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace foreign_owner {

// Nobody's user id: no file of the test's user has it.
constexpr uid_t kOtherUser = 65534;

// Gives the file at `path` to another user; empty, or why that cannot be done here.
inline std::string GiveToAnotherUser(const std::string& path)
{
    if (::geteuid() != 0)
        return "only root can give a file to another user";
    if (::chown(path.c_str(), kOtherUser, kOtherUser) != 0)
        return std::string("chown: ") + std::strerror(errno);
    return {};
}

// Runs `work` on a new thread without root's power over files it does not own, and waits for it.
// Empty, or why the power could not be given up (work is then not run).
inline std::string RunAsAnotherUserWould(const std::function<void()>& work)
{
    std::string problem;
    std::thread worker([&] {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[2] {};
        if (::syscall(SYS_capget, &header, data) != 0) {
            problem = std::string("capget: ") + std::strerror(errno);
            return;
        }
        data[CAP_FOWNER / 32].effective &= ~(1u << (CAP_FOWNER % 32));
        if (::syscall(SYS_capset, &header, data) != 0) {
            problem = std::string("capset: ") + std::strerror(errno);
            return;
        }
        work();
    });
    worker.join();
    return problem;
}

}
