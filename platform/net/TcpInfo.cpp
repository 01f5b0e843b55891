// Kept apart from Sockets.cpp: the kernel's tcp_info has fields the C library's lacks, and the two
// headers that declare it cannot be included together.
#include "platform/net/Sockets.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

int LeastBurstSegments()
{
    static const int segments = [] {
        int value = 2; // the kernel's default
        if (FILE* setting = std::fopen("/proc/sys/net/ipv4/tcp_min_tso_segs", "r")) {
            if (std::fscanf(setting, "%d", &value) != 1 || value < 1 || value > 255)
                value = 2;
            std::fclose(setting);
        }
        return value;
    }();
    return segments;
}

} // namespace

std::uint64_t SocketMostUnpacedBytes(SOCKET s)
{
    // A burst is at most one 64 KB buffer per segment of the kernel's least burst.
    constexpr std::uint64_t kBuffer = 65536;
    std::uint64_t most = kBuffer * std::uint64_t(LeastBurstSegments());
    // The kernel paces a connection only once it has sent ten data segments; until then each
    // segment may leave at once, the one crossing the tenth a whole buffer. A segment is bound by
    // the path, not the MSS now: that grows with the peer's window (47,616 bytes to 65,483 seen
    // on loopback).
    constexpr unsigned kUnpacedSegments = 10;
    tcp_info info {};
    socklen_t size = sizeof info;
    if (::getsockopt(s, IPPROTO_TCP, TCP_INFO, &info, &size) != 0
        || size < offsetof(tcp_info, tcpi_data_segs_out) + sizeof info.tcpi_data_segs_out)
        return most + kUnpacedSegments * kBuffer;
    if (info.tcpi_data_segs_out < kUnpacedSegments) {
        constexpr unsigned kHeaders = 40; // the least IPv4 and TCP headers
        const std::uint64_t path = info.tcpi_pmtu > kHeaders ? info.tcpi_pmtu - kHeaders : kBuffer;
        const std::uint64_t segment = std::max<std::uint64_t>(info.tcpi_snd_mss, path);
        most += (kUnpacedSegments - info.tcpi_data_segs_out) * segment + kBuffer;
    }
    return most;
}
