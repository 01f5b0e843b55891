/*
 * Puts Winsock-style calls and error codes on top of Linux sockets. Calls that fail mostly go
 * through Fail, which records the cause for the calling thread and returns SOCKET_ERROR;
 * WSAGetLastError and LastSocketErrorText read it later. Addresses travel as NetAddress and are
 * converted to and from the kernel's form in FillSockaddr and ReadSockaddr. All waiting goes
 * through PollSockets, while the transfer calls retry by themselves when a signal interrupts them.
 */
#include "platform/net/Sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// One pair per thread, so a failure elsewhere cannot replace the error a caller is about to read.
// The raw errno is kept for the message text; 0 there means that only a code is known.
thread_local int t_lastError = 0;
thread_local int t_lastErrno = 0;

int CodeFromErrno(int e)
{
    switch (e) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
    // A full buffer and a connect still under way give the same code, so a caller with a
    // non-blocking socket tests for one value.
    case EAGAIN: case EINPROGRESS: return WSAEWOULDBLOCK;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: case EBADF: return WSAENOTSOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: case EPIPE: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return 10000 + e; // keeps unknown causes distinguishable
    }
}

// Takes errno as an argument so that it is read before another call can change it. The return
// value lets callers fail in one statement.
int Fail(int e)
{
    t_lastErrno = e;
    t_lastError = CodeFromErrno(e);
    return SOCKET_ERROR;
}

// Returns the length that goes with the family; any family except AF_INET6 is written as IPv4.
// Zeroing first leaves the IPv6 flow and scope fields at 0.
socklen_t FillSockaddr(const NetAddress& address, int port, sockaddr_storage& storage)
{
    std::memset(&storage, 0, sizeof storage);
    if (address.family == AF_INET6) {
        auto* sin6 = reinterpret_cast<sockaddr_in6*>(&storage);
        sin6->sin6_family = AF_INET6;
        sin6->sin6_port = htons(std::uint16_t(port));
        std::memcpy(&sin6->sin6_addr, address.bytes, 16);
        return sizeof(sockaddr_in6);
    }
    auto* sin = reinterpret_cast<sockaddr_in*>(&storage);
    sin->sin_family = AF_INET;
    sin->sin_port = htons(std::uint16_t(port));
    std::memcpy(&sin->sin_addr, address.bytes, 4);
    return sizeof(sockaddr_in);
}

// For another family the address is left empty and port keeps its old value.
bool ReadSockaddr(const sockaddr_storage& storage, NetAddress& address, int& port)
{
    address = NetAddress {};
    if (storage.ss_family == AF_INET6) {
        auto* sin6 = reinterpret_cast<const sockaddr_in6*>(&storage);
        address.family = AF_INET6;
        std::memcpy(address.bytes, &sin6->sin6_addr, 16);
        port = ntohs(sin6->sin6_port);
        return true;
    }
    if (storage.ss_family == AF_INET) {
        auto* sin = reinterpret_cast<const sockaddr_in*>(&storage);
        address.family = AF_INET;
        std::memcpy(address.bytes, &sin->sin_addr, 4);
        port = ntohs(sin->sin_port);
        return true;
    }
    return false;
}

// 1 when one of `sockets` is ready, 0 at the time-out, SOCKET_ERROR with the error set.
int PollSockets(pollfd* sockets, nfds_t count, DWORD ms)
{
    // poll takes a negative time-out as endless, and 0xFFFFFFFF would turn into -1. Such values
    // are cut to the largest int, nearly 25 days.
    int timeout = ms > 0x7FFFFFFF ? 0x7FFFFFFF : int(ms);
    for (;;) {
        int r = ::poll(sockets, count, timeout);
        // A signal starts the wait again with the full time-out, so the total can exceed ms.
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return Fail(errno);
        if (r == 0)
            return 0;
        // poll reports a closed descriptor as ready, which would send the caller on to use it;
        // here it becomes WSAENOTSOCK. An error or hang-up still counts as ready, and the next
        // transfer call shows it.
        for (nfds_t i = 0; i < count; ++i)
            if (sockets[i].revents & POLLNVAL)
                return Fail(EBADF);
        return 1;
    }
}

int WaitFor(SOCKET s, short events, DWORD ms)
{
    pollfd p { s, events, 0 };
    return PollSockets(&p, 1, ms);
}
} // namespace

bool NetAddress::IsIpv4() const { return family == AF_INET; }
int Ipv4Family() { return AF_INET; }

// The bytes are copied without swapping, as they are already in network order. An address that is
// not IPv4 gives 0, the same as 0.0.0.0.
std::uint32_t NetAddress::Ipv4NetworkOrder() const
{
    if (family != AF_INET)
        return 0;
    std::uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
}

std::string NetAddress::ToText() const
{
    // Any other family leaves the text empty.
    char text[INET6_ADDRSTRLEN] = "";
    if (family == AF_INET || family == AF_INET6)
        inet_ntop(family, bytes, text, sizeof text);
    return text;
}

NetAddress NetAddress::FromIpv4NetworkOrder(std::uint32_t address)
{
    NetAddress a;
    a.family = AF_INET;
    std::memcpy(a.bytes, &address, 4);
    return a;
}

bool NetAddress::ParseLiteral(const char* text, NetAddress& out)
{
    out = NetAddress {};
    if (!text || !*text)
        return false;
    if (inet_pton(AF_INET, text, out.bytes) == 1) {
        out.family = AF_INET;
        return true;
    }
    std::string s(text);
    if (s.size() > 2 && s.front() == '[' && s.back() == ']')
        s = s.substr(1, s.size() - 2);
    if (inet_pton(AF_INET6, s.c_str(), out.bytes) == 1) {
        out.family = AF_INET6;
        return true;
    }
    std::memset(out.bytes, 0, sizeof out.bytes);
    return false;
}

int WSAStartup(WORD) { return 0; }
int WSAGetLastError() { return t_lastError; }
// Clearing the errno stops LastSocketErrorText from describing an older failure in place of this
// code.
void WSASetLastError(int code)
{
    t_lastError = code;
    t_lastErrno = 0;
}

std::string LastSocketErrorText()
{
    if (t_lastErrno == 0)
        return "Error " + std::to_string(t_lastError);
    char buffer[256];
    // The GNU form of strerror_r may return a fixed string and leave the buffer untouched, so its
    // return value is what counts.
    return strerror_r(t_lastErrno, buffer, sizeof buffer);
}

SOCKET OpenStreamSocket(int family)
{
    // Close-on-exec keeps the socket out of programs this process starts, where an inherited copy
    // would hold the connection open.
    int s = ::socket(family == AF_INET6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        Fail(errno);
        return INVALID_SOCKET;
    }
    return s;
}

// Not retried after EINTR: Linux has released the descriptor by then, and a second close could hit
// one that another thread has just opened.
int closesocket(SOCKET s) { return ::close(s) == 0 ? 0 : Fail(errno); }
int ShutdownBoth(SOCKET s) { return ::shutdown(s, SHUT_RDWR) == 0 ? 0 : Fail(errno); }
// The receiving side stays open, so the peer's remaining data can still be read.
int ShutdownSend(SOCKET s) { return ::shutdown(s, SHUT_WR) == 0 ? 0 : Fail(errno); }

int SetSocketNonBlocking(SOCKET s, bool nonBlocking)
{
    // The current flags are read first so that only the blocking mode changes.
    int flags = ::fcntl(s, F_GETFL, 0);
    if (flags < 0)
        return Fail(errno);
    flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(s, F_SETFL, flags) == 0 ? 0 : Fail(errno);
}

// On a non-blocking socket the usual result is SOCKET_ERROR with WSAEWOULDBLOCK. The outcome is
// then known after WaitSocketWritable, from PendingSocketError.
int ConnectSocket(SOCKET s, const NetAddress& address, int port)
{
    sockaddr_storage storage;
    socklen_t length = FillSockaddr(address, port, storage);
    for (;;) {
        if (::connect(s, reinterpret_cast<sockaddr*>(&storage), length) == 0)
            return 0;
        if (errno == EINTR)
            continue;
        return Fail(errno);
    }
}

// Returns the error code itself, not SOCKET_ERROR. Reading SO_ERROR clears it in the kernel, so a
// second call can return 0 after a failure.
int PendingSocketError(SOCKET s)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error == 0)
        return 0;
    Fail(error);
    return t_lastError;
}

int WaitSocketReadable(SOCKET s, DWORD ms) { return WaitFor(s, POLLIN, ms); }

int WaitEitherSocketReadable(SOCKET first, SOCKET second, DWORD ms)
{
    pollfd p[2] { { first, POLLIN, 0 }, { second, POLLIN, 0 } };
    const int ready = PollSockets(p, 2, ms);
    if (ready <= 0)
        return ready;
    // When both are ready the first is reported, so a busy first socket can hide the second.
    return p[0].revents ? 1 : 2;
}
int WaitSocketWritable(SOCKET s, DWORD ms) { return WaitFor(s, POLLOUT, ms); }

namespace {
int SendWithFlags(SOCKET s, const void* data, int n, int flags)
{
    for (;;) {
        // Without MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE and by default
        // end the process; this way it returns WSAECONNRESET. The result may be less than n, and
        // the caller sends the rest.
        ssize_t r = ::send(s, data, std::size_t(n), MSG_NOSIGNAL | flags);
        if (r >= 0)
            return int(r);
        if (errno == EINTR)
            continue;
        return Fail(errno);
    }
}
} // namespace

int SendSocket(SOCKET s, const void* data, int n) { return SendWithFlags(s, data, n, 0); }
// Does not wait even on a blocking socket: a full buffer gives WSAEWOULDBLOCK.
int SendSocketNoWait(SOCKET s, const void* data, int n) { return SendWithFlags(s, data, n, MSG_DONTWAIT); }

int ReceiveSocket(SOCKET s, void* data, int n)
{
    for (;;) {
        ssize_t r = ::recv(s, data, std::size_t(n), 0);
        // For n above 0, a result of 0 means that the peer has finished sending.
        if (r >= 0)
            return int(r);
        if (errno == EINTR)
            continue;
        return Fail(errno);
    }
}

int BindSocket(SOCKET s, const NetAddress* address, int port)
{
    NetAddress any;
    // With no address given, the family comes from the socket, since bind refuses one that does
    // not match. Port 0 lets the kernel choose, and SocketLocalAddress then tells which.
    any.family = SocketFamily(s) == AF_INET6 ? AF_INET6 : AF_INET;
    sockaddr_storage storage;
    socklen_t length = FillSockaddr(address ? *address : any, port, storage);
    return ::bind(s, reinterpret_cast<sockaddr*>(&storage), length) == 0 ? 0 : Fail(errno);
}

int ListenSocket(SOCKET s, int backlog) { return ::listen(s, backlog) == 0 ? 0 : Fail(errno); }

SOCKET AcceptSocket(SOCKET s)
{
    for (;;) {
        // An accepted socket does not inherit close-on-exec from the listener, so it is asked for
        // again.
        int r = ::accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
        if (r >= 0)
            return r;
        if (errno == EINTR)
            continue;
        Fail(errno);
        return INVALID_SOCKET;
    }
}

bool SocketLocalAddress(SOCKET s, NetAddress& address, int& port)
{
    sockaddr_storage storage {};
    socklen_t length = sizeof storage;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        Fail(errno);
        return false;
    }
    return ReadSockaddr(storage, address, port);
}

bool SocketPeerAddress(SOCKET s, NetAddress& address, int& port)
{
    sockaddr_storage storage {};
    socklen_t length = sizeof storage;
    if (::getpeername(s, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        Fail(errno);
        return false;
    }
    return ReadSockaddr(storage, address, port);
}

int SetSocketKeepAlive(SOCKET s, bool on)
{
    int value = on ? 1 : 0;
    return ::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &value, sizeof value) == 0 ? 0 : Fail(errno);
}

// With a linger time of 0, closesocket discards unsent data and resets the connection instead of
// ending it in order. Set it before closing.
int SetSocketResetOnClose(SOCKET s)
{
    struct linger value {};
    value.l_onoff = 1;
    value.l_linger = 0;
    return ::setsockopt(s, SOL_SOCKET, SO_LINGER, &value, sizeof value) == 0 ? 0 : Fail(errno);
}

int SetSocketMaxPacingRate(SOCKET s, unsigned bytesPerSecond)
{
    return ::setsockopt(s, SOL_SOCKET, SO_MAX_PACING_RATE, &bytesPerSecond, sizeof bytesPerSecond) == 0 ? 0
                                                                                                       : Fail(errno);
}

std::uint64_t SocketMostPacedBytes(unsigned bytesPerSecond, std::uint64_t nanoseconds)
{
    // The kernel halves the wait after a segment when it sent that segment late, so up to twice
    // the rate may leave.
    constexpr std::uint64_t kSecond = 1000000000;
    const std::uint64_t rate = 2 * std::uint64_t(bytesPerSecond);
    // Whole seconds and the rest are multiplied apart: the rate is below 2^33 and the rest below
    // 2^30, so that product fits 64 bits. The rest is rounded up to keep this an upper limit. 1000
    // bytes per second over 1.5 seconds gives 2000 + 1000 = 3000.
    return rate * (nanoseconds / kSecond) + (rate * (nanoseconds % kSecond) + kSecond - 1) / kSecond;
}

int SetSocketExclusiveAddressUse(SOCKET s)
{
    // Linux never lets two sockets listen on one port without SO_REUSEPORT; SO_REUSEADDR only
    // allows binding a port whose earlier connection lingers in TIME_WAIT.
    int value = 1;
    // The option is looked at when binding, so it must be set before BindSocket.
    return ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) == 0 ? 0 : Fail(errno);
}

int SocketFamily(SOCKET s)
{
    sockaddr_storage storage {};
    socklen_t length = sizeof storage;
    // Falls back to IPv4 and leaves the last error alone; in BindSocket the bind that follows
    // reports a bad socket.
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return AF_INET;
    return storage.ss_family;
}

int gethostname_text(char* buffer, int size)
{
    if (!buffer || size <= 0)
        return Fail(EFAULT);
    if (::gethostname(buffer, std::size_t(size)) != 0)
        return Fail(errno);
    // gethostname need not end a shortened name with a zero, so the last byte is always set.
    buffer[size - 1] = 0;
    return 0;
}

// Counts bytes the peer has not acknowledged, sent or not. With 5000 queued and 2000 of them sent
// but unacknowledged, this gives 5000 and SocketUnsentOutBytes 3000. A failure returns -1 and
// leaves the last error unchanged.
int SocketUnsentBytes(SOCKET s)
{
    int unsent = 0;
    return ::ioctl(s, SIOCOUTQ, &unsent) == 0 ? unsent : -1;
}

int SocketUnsentOutBytes(SOCKET s)
{
    int unsent = 0;
    return ::ioctl(s, SIOCOUTQNSD, &unsent) == 0 ? unsent : -1;
}
