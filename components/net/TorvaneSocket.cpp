/*
 * Holds one TCP connection or listening socket: resolves and connects within a time limit, binds
 * and accepts, and waits for readiness in slices between which an application callback can stop
 * it. Connecting and listening go through CreateSocket, which closes the earlier handle first; the
 * object owns m_socket until Close, Reset or TakeOver gives it up. Methods return a bool, and
 * out-flags or m_connectFailReason tell a time-out, a stop and an error apart. An error in a read
 * wait closes the socket, one in a write wait leaves it open.
 */
#include "components/net/TorvaneSocket.h"

#include "components/foundation/LogBase.h"
#include "components/foundation/ProgressMonitor.h"
#include "components/foundation/TV_Registry.h"
#include "components/foundation/TorvaneRand.h"
#include "components/net/HostnameResolve.h"
#include "platform/base/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {
// Shared by the whole process: true until the first InitializeWinsock has called WSAStartup.
std::atomic<bool> g_startupPending { true };
// The port ListenInRange tried last, in whichever object, so that the next search starts after it;
// 0 before the first.
std::atomic<int> g_lastListenPort { 0 };

// 21,600,000 ms, six hours: what a time-out of 0 becomes in the sliced read wait and the write
// waits.
constexpr DWORD kForever = 21600000;
// In milliseconds. Shorter heartbeats are raised to this, so a tiny value does not turn a wait
// into a busy loop.
constexpr DWORD kMinimumHeartbeat = 50;

// One row of the table ErrorWords searches; text points at a literal, so it stays valid for the
// life of the process.
struct SocketErrorText {
    int code;
    const char* text;
};

// In this system's words, as the run window shows them (D433, D486).
constexpr SocketErrorText kSocketErrorTexts[] = {
    { 10013, "permission denied" },
    { 10024, "too many open files" },
    // Logged for a connection attempt that did not complete in time.
    { 10035, "connection timed out" },
    { 10036, "operation already in progress" },
    { 10041, "protocol wrong type for socket" },
    { 10043, "protocol not supported" },
    { 10044, "socket type not supported" },
    { 10047, "address family not supported" },
    { 10048, "address already in use" },
    { 10050, "network is down" },
    { 10051, "network unreachable" },
    { 10053, "connection aborted" },
    { 10054, "connection reset by the other end" },
    { 10055, "no buffer space available" },
    { 10060, "connection timed out" },
    { 10061, "connection refused" },
    { 10093, "the socket layer was not started" },
    { 10106, "the socket layer could not be started" },
};

// Milliseconds since an earlier GetTickCount. When the counter has wrapped below since, the answer
// is 0 and not a huge span that would look like a time-out.
DWORD Elapsed(DWORD since)
{
    DWORD now = GetTickCount();
    return now >= since ? now - since : 0;
}
} // namespace

TorvaneSocket::TorvaneSocket()
{
    LogNull quiet;
    InitializeWinsock(quiet);
}

TorvaneSocket::~TorvaneSocket()
{
    LogNull quiet;
    Close(quiet);
}

// Called from the constructor and again before connecting or creating a socket; once the flag is
// down the call costs one atomic load.
bool TorvaneSocket::InitializeWinsock(LogBase& log)
{
    // Pairs with the release store below: a thread that sees false here also sees what the
    // starting thread did before it.
    if (!g_startupPending.load(std::memory_order_acquire))
        return true;
    int result = WSAStartup(0x0909);
    g_startupPending.store(false, std::memory_order_release);
    if (result == 0)
        return true;
    torvane::StringBuffer text("The socket layer could not be started: error 0x");
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", unsigned(result));
    text.Append(hex);
    log.LogError(text.GetText());
    return false;
}

// Reads the current user's proxy settings. The return value says whether ProxyEnable could be
// read, enabled whether it is "1", and proxy may be empty with both true when the list has no
// entry for the protocol.
bool TorvaneSocket::GetSystemProxy(const char* protocol, torvane::StringBuffer& proxy, bool& enabled)
{
    proxy.Clear();
    enabled = false;
    const char* key = "/Software/Microsoft/Windows/CurrentVersion/Internet Settings";
    TV_Registry registry;
    LogNull quiet;
    torvane::StringBuffer server, enable;
    if (!registry.GetCurrentUserString(key, "ProxyServer", server, &quiet))
        return false;
    bool haveEnable = registry.GetCurrentUserString(key, "ProxyEnable", enable, &quiet);
    enabled = haveEnable && enable.Equals("1");
    // Without an equals sign the value is one proxy for all protocols and is taken whole.
    if (!server.ContainsChar('=')) {
        proxy.SetBuffer(server);
        return haveEnable;
    }
    // The list form has entries such as "http=a:80;ftp=b:21". For protocol "ftp" the wanted prefix
    // is "ftp=", the second entry matches ignoring case, and proxy becomes "b:21".
    torvane::StringBuffer wanted(protocol ? protocol : "");
    wanted.Trim();
    wanted.Append("=");
    const char* text = server.GetText();
    for (const char* entry = text; *entry;) {
        const char* end = std::strchr(entry, ';');
        std::size_t length = end ? std::size_t(end - entry) : std::strlen(entry);
        // The equals sign is part of the prefix, so "http" does not match an "https=" entry.
        std::size_t prefix = std::size_t(wanted.GetLength());
        if (length >= prefix && strncasecmp(entry, wanted.GetText(), prefix) == 0) {
            proxy.AppendBytes(entry + prefix, int(length - prefix));
            break;
        }
        if (!end)
            break;
        entry = end + 1;
    }
    return haveEnable;
}

// Null for a code that is not in the table; callers use that to choose their fallback text.
const char* TorvaneSocket::ErrorWords(int code)
{
    for (const auto& entry : kSocketErrorTexts)
        if (entry.code == code)
            return entry.text;
    return nullptr;
}

// A known code is logged in words, and 10035, which ConnectImpl passes for a connect that ran out
// of time, adds the firewall hint. Others are logged in hex: 10038 appears as "error 2736".
void TorvaneSocket::LogSocketError(int code, LogBase& log)
{
    if (const char* words = ErrorWords(code)) {
        log.LogData("SocketError", words);
        if (code == 10035)
            log.LogError("Check to make sure the port is not blocked by a firewall.");
        return;
    }
    char text[32];
    std::snprintf(text, sizeof text, "error %x", unsigned(code));
    log.LogData("SocketError", text);
    log.LogError("Check to make sure the connection is not blocked by a firewall or anti-virus port filtering.");
}

// Reads the thread's last socket error itself, so call it right after the failed receive, before
// another socket call can replace the code.
void TorvaneSocket::LogReceiveError(LogBase& log)
{
    // A reset while reading a reply reads as one while sending does: the closing reason takes it.
    if (const char* words = ErrorWords(WSAGetLastError())) {
        log.LogData("SocketError", words);
        return;
    }
    log.LogError(("SOCKET_ERROR: " + LastSocketErrorText()).c_str());
}

// 0 and values above 5,000,000 both become 5,000,000, so a wait without limit cannot be set here:
// 0 gives about 83 minutes, 30000 stays 30000.
void TorvaneSocket::SetIdleTimeoutMs(DWORD ms) { m_idleTimeoutMs = (ms == 0 || ms > 5000000) ? 5000000 : ms; }

bool TorvaneSocket::SetKeepAlive(bool on)
{
    if (m_socket == INVALID_SOCKET)
        return false;
    return SetSocketKeepAlive(m_socket, on) == 0;
}

// On failure text is empty and port is 0. After ListenAnyPort this is how to learn which port the
// system chose.
bool TorvaneSocket::GetLocalAddress(torvane::StringBuffer& text, int& port) const
{
    text.Clear();
    port = 0;
    if (m_socket == INVALID_SOCKET)
        return false;
    NetAddress address;
    if (!SocketLocalAddress(m_socket, address, port))
        return false;
    text.SetText(address.ToText().c_str());
    return true;
}

void TorvaneSocket::ResetPerformance()
{
    m_receivePerformance.Reset();
    m_sendPerformance.Reset();
}

// Takes effect at the next listen call. A null or unreadable literal drops the earlier address
// instead of keeping it, along with whatever a failed parse may have written.
void TorvaneSocket::SetListenAddress(const char* literal)
{
    if (!literal || !NetAddress::ParseLiteral(literal, m_listenAddress))
        m_listenAddress = NetAddress {};
}

// May be called repeatedly: without a socket it just clears m_connected. Received bytes not yet
// handed out are discarded with the connection.
void TorvaneSocket::Close(LogBase&)
{
    if (m_socket != INVALID_SOCKET) {
        // Has to run while the handle is still open, since the count of what was sent is taken
        // from the live socket.
        NoteSentAtClose(false);
        ShutdownBoth(m_socket);
        closesocket(m_socket);
        m_socket = INVALID_SOCKET;
        m_receiveBuffer.Clear();
    }
    m_connected = false;
}

// Unlike Close it does no shutdown, which would begin an orderly end; the option set first makes
// closesocket send a reset.
void TorvaneSocket::Reset(LogBase&)
{
    if (m_socket != INVALID_SOCKET) {
        SetSocketResetOnClose(m_socket);
        // What left this side before the reset is the most the peer can hold: a peer whose buffer
        // is full may have taken bytes it has not acknowledged yet (measured 62 KB on loopback),
        // and nothing sent after the reset reaches it. Paced to 64 KB a second, the kernel sends
        // before the reset what it sends at once whatever the pace, and up to twice the pace for
        // as long as the reset takes to come, which the count takes in (D560); a slower pace would
        // hold the reset itself behind that burst where the queue paces what leaves.
        constexpr unsigned kPace = 65536;
        SetSocketMaxPacingRate(m_socket, kPace);
        // Taken before the count is read, so the time spent reading it is part of the held span
        // too.
        const auto readAt = std::chrono::steady_clock::now();
        const bool mayStillSend = NoteSentAtClose(true);
        closesocket(m_socket);
        // The pace goes on while this thread is held up before the reset: seconds on a busy machine.
        if (mayStillSend) {
            // The most that can have left in the held time is added, capped by what was handed
            // over at all: with 100,000 bytes handed and 80,000 counted, at most 20,000 are added.
            const std::chrono::nanoseconds held = std::chrono::steady_clock::now() - readAt;
            m_leftAtClose
                += std::min(m_handed - m_leftAtClose, SocketMostPacedBytes(kPace, std::uint64_t(held.count())));
        }
        m_socket = INVALID_SOCKET;
        m_receiveBuffer.Clear();
    }
    m_connected = false;
}

// Takes ownership of the handle: an earlier connection is closed first, and this one is closed by
// Close or the destructor. INVALID_SOCKET leaves the object unconnected.
void TorvaneSocket::AttachConnectedHandle(SOCKET handle)
{
    LogNull quiet;
    Close(quiet);
    m_socket = handle;
    m_connected = handle != INVALID_SOCKET;
}

// Moves a live connection here with its time-outs, remote host and last errors. The other object
// ends without a handle, so its destructor cannot close the connection that now belongs to this
// one.
void TorvaneSocket::TakeOver(TorvaneSocket& other)
{
    LogNull quiet;
    Close(quiet);
    m_socket = other.m_socket;
    m_connected = other.m_connected;
    m_lastSendError = other.m_lastSendError;
    m_lastReceiveError = other.m_lastReceiveError;
    m_idleTimeoutMs = other.m_idleTimeoutMs;
    m_connectTimeoutMs = other.m_connectTimeoutMs;
    m_remoteHost.SetBuffer(other.m_remoteHost);
    m_connectFailReason = other.m_connectFailReason;
    // Bytes the other endpoint received but did not hand out belong to this connection now.
    if (other.m_receiveBuffer.GetLength())
        m_receiveBuffer.Append(other.m_receiveBuffer.GetData(), other.m_receiveBuffer.GetLength());
    other.m_receiveBuffer.Clear();
    other.m_socket = INVALID_SOCKET;
    other.m_connected = false;
}

// Closes whatever the object held before, so connecting or listening again on a used object drops
// the old connection. Family 0 means IPv4.
bool TorvaneSocket::CreateSocket(LogBase& log, int family)
{
    InitializeWinsock(log);
    Close(log);
    m_socket = OpenStreamSocket(family ? family : Ipv4Family());
    if (m_socket == INVALID_SOCKET) {
        LogSocketError(WSAGetLastError(), log);
        return false;
    }
    return true;
}

// Turns an exception from the steps below into a plain false. The connect counts as monitored only
// with both a monitor and a non-zero heartbeat.
bool TorvaneSocket::Connect(const char* host, int port, DWORD heartbeatMs, LogBase& log, bool* lookupFailed,
    ProgressMonitor* monitor)
{
    try {
        return ConnectImpl(host, port, heartbeatMs, log, lookupFailed, monitor, monitor && heartbeatMs);
    } catch (...) {
        return false;
    }
}

// Goes from name to address to socket to connect. m_connectFailReason starts at kNoFailure and is
// set on the failing paths, so it is valid right after the call. m_connectTimeoutMs covers lookup
// and connect; 0 means a blocking connect.
bool TorvaneSocket::ConnectImpl(const char* host, int port, DWORD heartbeatMs, LogBase& log, bool* lookupFailed,
    ProgressMonitor* monitor, bool monitored)
{
    m_connectFailReason = kNoFailure;
    if (lookupFailed)
        *lookupFailed = false;
    m_remoteHost.Clear();
    if (!host) {
        m_connectFailReason = kHostNameEmpty;
        log.LogError("Cannot connect, hostname is NULL");
        return false;
    }
    torvane::StringBuffer name(host);
    name.Trim();
    if (name.GetLength() == 0) {
        m_connectFailReason = kHostNameEmpty;
        log.LogError("Cannot connect, hostname is zero length");
        return false;
    }
    // Needs no lookup this way and goes to the IPv4 loopback address.
    if (name.EqualsNoCase("localhost"))
        name.SetText("127.0.0.1");
    InitializeWinsock(log);

    DWORD start = GetTickCount();
    NetAddress address;
    if (NetAddress::ParseLiteral(name.GetText(), address)) {
        m_remoteHost.SetText(address.ToText().c_str());
    } else {
        // The lookup is handed a monitor and a heartbeat in both cases: without the caller's, a
        // private monitor that nobody stops and 200 ms.
        ProgressMonitor privateMonitor;
        DWORD lookupHeartbeat = monitored ? heartbeatMs : 200;
        ProgressMonitor* lookupMonitor = monitored ? monitor : &privateMonitor;
        bool aborted = false, timedOut = false;
        torvane::StringBuffer dotted;
        bool found = LookupHost(name.GetText(), m_connectTimeoutMs, lookupHeartbeat, log, lookupMonitor, dotted,
            address, &aborted, &timedOut);
        m_remoteHost.SetBuffer(dotted);
        if (!found || dotted.GetLength() == 0) {
            // Set for a stopped or timed-out lookup as well; m_connectFailReason is what tells the
            // three cases apart.
            if (lookupFailed)
                *lookupFailed = true;
            log.LogError("Cannot get host by name.");
            log.LogData("hostname", name.GetText());
            m_connectFailReason = aborted ? kAborted : (timedOut ? kLookupTimedOut : kLookupFailed);
            return false;
        }
        if (!address.IsValid() || (address.IsIpv4() && address.Ipv4NetworkOrder() == 0)) {
            m_connectFailReason = kLookupFailed;
            return false;
        }
    }

    DWORD waitMs = m_connectTimeoutMs;
    // The lookup's time counts against the limit. With 30000 ms allowed and 4000 spent, a
    // monitored connect waits 26000 more; with 30000 or more spent it gives up here, before a
    // socket is made.
    if (m_connectTimeoutMs) {
        DWORD spent = Elapsed(start);
        if (spent >= m_connectTimeoutMs) {
            m_connectFailReason = kLookupTimedOut;
            log.LogError("Application timeout after DNS");
            return false;
        }
        if (monitored)
            waitMs = m_connectTimeoutMs - spent;
    }

    if (!CreateSocket(log, address.family)) {
        m_connectFailReason = kNoSocket;
        log.LogError("Cannot connect, invalid socket.");
        return false;
    }

    // A blocking connect could not be cut short, so the time limit needs the non-blocking mode.
    // Each path below switches it back.
    if (m_connectTimeoutMs)
        SetSocketNonBlocking(m_socket, true);
    int result = ConnectSocket(m_socket, address, port);
    int error = result == 0 ? 0 : WSAGetLastError();
    if (result != 0 && error != WSAEWOULDBLOCK)
        log.LogDataInt("sockError", error);

    bool waited = false;
    // WSAEWOULDBLOCK means the connect is under way, not that it failed. The outcome is read once
    // the socket turns writable.
    if (m_connectTimeoutMs && result != 0 && error == WSAEWOULDBLOCK) {
        waited = true;
        bool aborted = false;
        bool writable = monitored ? WaitWritable(heartbeatMs, waitMs, log, monitor, &aborted)
                                  : WaitWritableMs(waitMs, log);
        // Done before looking at the outcome, so that the socket is blocking again on success,
        // stop and time-out alike.
        SetSocketNonBlocking(m_socket, false);
        if (writable) {
            // A refused or unreachable connect also makes the socket writable: only the pending
            // error tells a real connection from a failed one.
            error = PendingSocketError(m_socket);
            if (error == 0) {
                m_connected = true;
                // Leftovers of an earlier connection must not be read as data of this one, and its
                // rates start from zero.
                m_receiveBuffer.Clear();
                ResetPerformance();
                return true;
            }
            m_connectFailReason = kConnectFailed;
            log.LogError("Connect function failed.");
            LogSocketError(error, log);
            return false;
        }
        // aborted is raised by the monitored wait alone; without it a socket that did not turn
        // writable counts as timed out.
        if (aborted) {
            m_connectFailReason = kAborted;
            return false;
        }
        m_connectFailReason = kConnectTimedOut;
        if (monitored)
            LogSocketError(WSAEWOULDBLOCK, log);
        return false;
    }
    if (m_connectTimeoutMs)
        SetSocketNonBlocking(m_socket, false);
    // Connected at once, with no wait: the normal way for a blocking connect, and possible for a
    // non-blocking one.
    if (result == 0) {
        m_connected = true;
        m_receiveBuffer.Clear();
        ResetPerformance();
        return true;
    }
    if (monitored) {
        if (m_connectFailReason == kNoFailure)
            m_connectFailReason = kConnectFailed;
        log.LogError("Connect function failed");
        LogSocketError(error, log);
    } else {
        m_connectFailReason = waited ? kConnectTimedOut : kConnectFailed;
        log.LogError("Connect function failed.");
        LogSocketError(error, log);
    }
    return false;
}

// Uses the address from SetListenAddress. Any failure after the socket is made closes it, so false
// leaves no half-open listener. Port 0 lets the system choose.
bool TorvaneSocket::BindAndListen(int port, bool exclusive, LogBase& log)
{
    if (!CreateSocket(log, m_listenAddress.family))
        return false;
    // Must come before the bind, as the option governs how the address is claimed.
    if (exclusive)
        SetSocketExclusiveAddressUse(m_socket);
    if (BindSocket(m_socket, m_listenAddress.IsValid() ? &m_listenAddress : nullptr, port) != 0) {
        log.LogError("Failed to bind socket");
        log.LogDataInt("port", port);
        Close(log);
        return false;
    }
    // A backlog of 1: the listener is meant for one expected connection at a time, not for a queue
    // of clients.
    if (ListenSocket(m_socket, 1) != 0) {
        log.LogError("Failed to listen on socket.");
        Close(log);
        return false;
    }
    return true;
}

bool TorvaneSocket::ListenAnyPort(LogBase& log) { return BindAndListen(0, false, log); }
bool TorvaneSocket::ListenOnPort(int port, LogBase& log) { return BindAndListen(port, true, log); }

// Tries each port of the range once, beginning after the one tried last in the process, so
// listeners opened in quick succession get different ports. The ends may come in either order.
bool TorvaneSocket::ListenInRange(int first, int last, LogBase& log)
{
    if (first > last)
        std::swap(first, last);
    if (!CreateSocket(log, m_listenAddress.family))
        return false;
    SetSocketExclusiveAddressUse(m_socket);
    // Wraps at the top. For 5000 to 5003 with 5002 tried last, the order is 5003, 5000, 5001,
    // 5002; coming back to 5003 ends the search.
    auto nextPort = [&](int port) { return port >= last ? first : port + 1; };
    int previous = g_lastListenPort.load();
    int startPort;
    if (previous >= first && previous <= last) {
        startPort = nextPort(previous);
    } else {
        TorvaneRand::Seed(GetTickCount());
        startPort = first + int(TorvaneRand::RandomInRange(0, std::uint32_t(last - first + 1)));
        // Keeps the start inside the range should the draw give its upper bound: first + (last -
        // first + 1) is one past last.
        if (startPort > last)
            startPort = last;
    }
    // Stored before the bind and again at each step, so a later search moves on even when this one
    // finds nothing.
    g_lastListenPort.store(startPort);
    int port = startPort;
    for (;;) {
        // A failed bind leaves the socket unbound, so the same one serves for the next port.
        if (BindSocket(m_socket, m_listenAddress.IsValid() ? &m_listenAddress : nullptr, port) == 0)
            break;
        port = nextPort(port);
        g_lastListenPort.store(port);
        if (port == startPort) {
            log.LogError("Failed to find usable port in range");
            log.LogDataInt("startingPort", first);
            log.LogDataInt("endingPort", last);
            Close(log);
            return false;
        }
    }
    log.LogDataInt("port", port);
    if (ListenSocket(m_socket, 1) != 0) {
        log.LogError("Failed to listen on socket.");
        Close(log);
        return false;
    }
    return true;
}

// Waits for a connection and puts it into target, which then owns it. With a watch socket, false
// with watchReady set means that one became readable first.
bool TorvaneSocket::Accept(TorvaneSocket& target, DWORD heartbeatMs, DWORD timeoutMs, ProgressMonitor* monitor,
    LogBase& log, bool* aborted, SOCKET watch, bool* watchReady)
{
    if (aborted)
        *aborted = false;
    if (watchReady)
        *watchReady = false;
    try {
        if (m_socket == INVALID_SOCKET) {
            log.LogError("No socket for accepting next connection");
            return false;
        }
        // Watching needs the two-socket wait even without a monitor. Otherwise a time-out alone
        // takes one plain wait, and with neither, AcceptSocket itself blocks.
        if ((heartbeatMs && monitor) || watch != INVALID_SOCKET) {
            bool error = false, timedOut = false;
            if (!WaitReadable(heartbeatMs, timeoutMs, monitor, &error, aborted, &timedOut, log, watch, watchReady))
                return false;
        } else if (timeoutMs) {
            if (!WaitForData(timeoutMs, nullptr, nullptr, log))
                return false;
        }
        SOCKET accepted = AcceptSocket(m_socket);
        if (accepted == INVALID_SOCKET) {
            LogSocketError(WSAGetLastError(), log);
            return false;
        }
        // Closed only now that a new connection exists: a failed accept leaves the target's old
        // one in place.
        target.Close(log);
        target.m_socket = accepted;
        target.m_connected = true;
        NetAddress peer;
        int peerPort = 0;
        if (SocketPeerAddress(accepted, peer, peerPort))
            target.m_remoteHost.SetText(peer.ToText().c_str());
        return true;
    } catch (...) {
        return false;
    }
}

// One wait, with the monitor asked once before it; ms of 0 means 20 ms here, not forever. False
// with closed unset is a time-out or a stop. Bytes already in m_receiveBuffer are not considered.
bool TorvaneSocket::WaitForData(DWORD ms, ProgressMonitor* monitor, bool* closed, LogBase& log)
{
    if (closed)
        *closed = false;
    if (monitor && monitor->AbortCheck(0)) {
        log.LogError("Wait-for-data aborted by app");
        return false;
    }
    if (m_socket == INVALID_SOCKET) {
        log.LogError("Wait-for-data passed invalid socket.");
        if (closed)
            *closed = true;
        return false;
    }
    int r = WaitSocketReadable(m_socket, ms ? ms : 20);
    if (r > 0)
        return true;
    if (r < 0) {
        log.LogError("The peer has closed the socket (TCP) connection");
        if (closed)
            *closed = true;
        Close(log);
    }
    return false;
}

// Cuts the wait into slices of at most 200 ms so that a stop is noticed soon. A wait of 450 ms
// runs as 200, 200 and 50; the last slice is never under 10, so 0 still takes one short look.
bool TorvaneSocket::WaitForDataProgress(DWORD ms, LogBase& log, ProgressMonitor* monitor, bool* closed,
    bool* aborted)
{
    if (closed)
        *closed = false;
    if (aborted)
        *aborted = false;
    if (!monitor)
        return WaitForData(ms, nullptr, closed, log);
    DWORD left = ms;
    for (;;) {
        DWORD slice = left > 200 ? 200 : left;
        if (slice < 10)
            slice = 10;
        bool sliceClosed = false;
        if (WaitForData(slice, monitor, &sliceClosed, log))
            return true;
        if (sliceClosed) {
            if (closed)
                *closed = true;
            return false;
        }
        // WaitForData returns the same false for a stop as for a slice that ran out, so the
        // monitor is asked which it was.
        if (monitor->IsAborted()) {
            if (aborted)
                *aborted = true;
            return false;
        }
        // Checked before the subtraction, since a slice raised to 10 can exceed what is left and
        // the unsigned value would wrap.
        if (left <= slice)
            return false;
        left -= slice;
    }
}

bool TorvaneSocket::HasDataReady()
{
    // Buffered bytes have already left the socket, so the wait below could not see them.
    if (m_receiveBuffer.GetLength())
        return true;
    return m_socket != INVALID_SOCKET && WaitSocketReadable(m_socket, 0) > 0;
}

// Waits for m_socket, or for watch as well when one is given. The flags tell why it returned
// false; when watch is ready none of error, aborted and timedOut is set.
bool TorvaneSocket::WaitReadable(DWORD heartbeatMs, DWORD timeoutMs, ProgressMonitor* monitor, bool* error,
    bool* aborted, bool* timedOut, LogBase& log, SOCKET watch, bool* watchReady)
{
    if (watchReady)
        *watchReady = false;
    if (error)
        *error = false;
    if (aborted)
        *aborted = false;
    if (timedOut)
        *timedOut = false;
    // A heartbeat of 0 stays 0 and means no callbacks.
    if (heartbeatMs && heartbeatMs < kMinimumHeartbeat)
        heartbeatMs = kMinimumHeartbeat;
    if (timeoutMs == 0)
        timeoutMs = kForever;
    if (m_socket == INVALID_SOCKET) {
        log.LogError("Invalid socket.");
        if (error)
            *error = true;
        return false;
    }
    DWORD waited = 0;
    bool first = true;
    for (;;) {
        // Cannot wrap: the loop is left as soon as waited reaches timeoutMs.
        DWORD slice = timeoutMs - waited;
        if (heartbeatMs && heartbeatMs < slice)
            slice = heartbeatMs;
        // The first slice is halved so the first callback comes early, but is at least 50 ms.
        // Heartbeat 1000 gives 500, then 1000 each time; a time-out of 20 still waits 50.
        if (first) {
            slice /= 2;
            if (slice < kMinimumHeartbeat)
                slice = kMinimumHeartbeat;
            first = false;
        }
        int r = watch == INVALID_SOCKET ? WaitSocketReadable(m_socket, slice)
                                        : WaitEitherSocketReadable(m_socket, watch, slice);
        if (r < 0) {
            log.LogError("Error waiting for socket to become ready for reading.");
            if (error)
                *error = true;
            // After a failed wait the handle is given up, so later calls find an invalid socket.
            Close(log);
            return false;
        }
        if (r == 1)
            return true;
        // The watched connection has something first. Its data is left unread for its owner.
        if (r == 2) {
            if (watchReady)
                *watchReady = true;
            return false;
        }
        // Adds up slices rather than reading a clock, so time spent in the callback does not
        // count. The time-out is tested before the heartbeat and wins when both fall due.
        waited += slice;
        if (waited >= timeoutMs) {
            log.LogError("Timeout waiting to read socket or accept connection");
            log.LogDataInt("timeoutMs", int(timeoutMs));
            if (timedOut)
                *timedOut = true;
            return false;
        }
        if (monitor && heartbeatMs && monitor->CheckHeartbeat(heartbeatMs)) {
            log.LogError("socket operation aborted by application callback");
            if (aborted)
                *aborted = true;
            return false;
        }
    }
}

// 0 means six hours and longer waits are cut to that, which also keeps the multiplication within a
// DWORD: 21600 seconds is the largest value multiplied.
bool TorvaneSocket::WaitWritableSeconds(DWORD seconds, LogBase& log)
{
    DWORD ms = seconds == 0 ? kForever : (seconds > kForever / 1000 ? kForever : seconds * 1000);
    if (m_socket == INVALID_SOCKET) {
        log.LogError("invalid socket, not ready for writing.");
        return false;
    }
    int r = WaitSocketWritable(m_socket, ms);
    if (r < 0) {
        log.LogError("select returned a socket error");
        return false;
    }
    if (r == 0) {
        log.LogError("socket is not ready for writing.");
        return false;
    }
    return true;
}

// A single wait with no callback. 0 means six hours here, unlike WaitForData.
bool TorvaneSocket::WaitWritableMs(DWORD ms, LogBase& log)
{
    if (m_socket == INVALID_SOCKET) {
        log.LogError("invalid socket, not ready for writing.");
        return false;
    }
    int r = WaitSocketWritable(m_socket, ms ? ms : kForever);
    if (r < 0) {
        log.LogError("select returned a socket error");
        return false;
    }
    if (r == 0) {
        log.LogError("socket is not ready for writing");
        return false;
    }
    return true;
}

// False with aborted unset is a time-out or an error; ConnectImpl relies on the flag to tell a
// stop from the rest. Without a monitor or heartbeat it is one uninterrupted wait.
bool TorvaneSocket::WaitWritable(DWORD heartbeatMs, DWORD timeoutMs, LogBase& log, ProgressMonitor* monitor,
    bool* aborted)
{
    if (aborted)
        *aborted = false;
    if (heartbeatMs && heartbeatMs < kMinimumHeartbeat)
        heartbeatMs = kMinimumHeartbeat;
    if (timeoutMs == 0)
        timeoutMs = kForever;
    if (!monitor || !heartbeatMs)
        return WaitWritableMs(timeoutMs, log);
    if (m_socket == INVALID_SOCKET) {
        log.LogError("invalid socket, not ready for writing.");
        return false;
    }
    DWORD waited = 0;
    for (;;) {
        DWORD left = timeoutMs - waited;
        // The last slice is cut to what remains: heartbeat 200 and time-out 500 give 200, 200 and
        // 100, with the callback asked after the first two.
        DWORD slice = heartbeatMs < left ? heartbeatMs : left;
        int r = WaitSocketWritable(m_socket, slice);
        if (r < 0) {
            log.LogError("select returned a socket error");
            return false;
        }
        if (r > 0)
            return true;
        waited += slice;
        if (waited >= timeoutMs)
            break;
        if (monitor->CheckHeartbeat(heartbeatMs)) {
            log.LogError("socket operation aborted by application callback");
            if (aborted)
                *aborted = true;
            return false;
        }
    }
    log.LogError("socket is not ready for writing;");
    return false;
}
