#pragma once
// Root passes over permission bits: a test of what a user meets at a folder that cannot be
// searched or a file that cannot be read drops those two powers on its own thread while it runs
// (capabilities belong to each thread, and threads it starts inherit them).

#include <cerrno>
#include <cstring>
#include <linux/capability.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace permission_powers {

class WithoutPermissionPowers {
public:
    WithoutPermissionPowers()
    {
        if (::geteuid() != 0)
            return;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0) {
            m_problem = std::string("capget: ") + std::strerror(errno);
            return;
        }
        __user_cap_data_struct lowered[2] = { m_saved[0], m_saved[1] };
        const unsigned mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        lowered[0].effective &= ~mask;
        if (::syscall(SYS_capset, &m_header, lowered) != 0)
            m_problem = std::string("capset: ") + std::strerror(errno);
        else
            m_dropped = true;
    }
    ~WithoutPermissionPowers()
    {
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutPermissionPowers(const WithoutPermissionPowers&) = delete;
    WithoutPermissionPowers& operator=(const WithoutPermissionPowers&) = delete;

    // Empty when permissions now hold for this thread; else why root keeps its powers.
    const std::string& Problem() const { return m_problem; }

private:
    __user_cap_header_struct m_header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct m_saved[2] {};
    bool m_dropped = false;
    std::string m_problem;
};

} // namespace permission_powers
