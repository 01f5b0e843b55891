#pragma once
// The library's one plain TCP endpoint: client connect with DNS and connect time-outs, listen and
// accept, and send and receive loops whose every wait has an idle time-out, heartbeats and abort
// checks. Failures go to the caller's log; results are booleans with out-flags. Used by one
// thread at a time.

#include "components/foundation/StringBuffer.h"
#include "components/net/ParseBuffer.h"
#include "components/net/PerformanceMon.h"
#include "platform/net/Sockets.h"

#include <cstdint>

class DataBuffer;
class LogBase;
class Output;
class ProgressMonitor;

class TorvaneSocket {
public:
    // Connect failure reasons.
    enum : int {
        kNoFailure = 0,
        kHostNameEmpty = 1,
        kLookupFailed = 2,
        kLookupTimedOut = 3,
        kAborted = 4,
        kNoSocket = 5,
        kConnectTimedOut = 6,
        kConnectFailed = 7,
    };
    // Ceilings for bytes a peer may make us hold (reply lines, header blocks, reads to a match).
    static constexpr unsigned kMaxLineBytes = 1000000;
    static constexpr unsigned kMaxHeaderBlockBytes = 1000000;
    static constexpr unsigned kMaxBufferedBytes = 16 * 1024 * 1024;

    TorvaneSocket();
    TorvaneSocket(const TorvaneSocket&) = delete;
    TorvaneSocket& operator=(const TorvaneSocket&) = delete;
    virtual ~TorvaneSocket();

    static bool InitializeWinsock(LogBase& log);
    // The user's proxy settings from the registry; for a list of "protocol=host:port" entries,
    // the entry of the protocol (empty when it has none). True when both values were read.
    static bool GetSystemProxy(const char* protocol, torvane::StringBuffer& proxy, bool& enabled);
    static void LogSocketError(int code, LogBase& log);
    // The last receive's error: in the words of LogSocketError where it has them (D486, D533).
    static void LogReceiveError(LogBase& log);
    // The words the log gives a socket error, nullptr for one it has none for.
    static const char* ErrorWords(int code);

    void SetIdleTimeoutMs(DWORD ms);
    DWORD GetIdleTimeoutMs() const { return m_idleTimeoutMs; }
    void SetConnectTimeoutSeconds(DWORD seconds) { m_connectTimeoutMs = seconds * 1000; }
    void SetConnectTimeoutMs(DWORD ms) { m_connectTimeoutMs = ms; }
    DWORD GetConnectTimeoutMs() const { return m_connectTimeoutMs; }
    bool IsConnected() const { return m_connected; }
    bool SetKeepAlive(bool on);
    bool GetLocalAddress(torvane::StringBuffer& text, int& port) const;
    void ResetPerformance();
    void SetPerformanceEnabled(bool on) { m_performanceEnabled = on; }
    const char* GetRemoteHost() const { return m_remoteHost.GetText(); }
    int GetConnectFailReason() const { return m_connectFailReason; }
    int GetLastSendError() const { return m_lastSendError; }
    // The socket error of the last read that failed on the socket itself, 0 after one that did not.
    int GetLastReceiveError() const { return m_lastReceiveError; }
    SOCKET GetHandle() const { return m_socket; }
    ParseBuffer& ReceiveBuffer() { return m_receiveBuffer; }
    // Listening sockets bind to this address (all interfaces when none was set).
    void SetListenAddress(const char* literal);

    void Close(LogBase& log);
    // Closes with a reset: what is unsent is dropped, and the peer sees the connection fail.
    void Reset(LogBase& log);
    // Takes ownership of an already connected stream handle (a socket pair in the fuzz harness).
    void AttachConnectedHandle(SOCKET handle);
    void TakeOver(TorvaneSocket& other);
    // An IPv4 socket unless an IPv6 family is given.
    bool CreateSocket(LogBase& log, int family = 0);

    bool Connect(const char* host, int port, DWORD heartbeatMs, LogBase& log, bool* lookupFailed,
        ProgressMonitor* monitor);
    bool ListenAnyPort(LogBase& log);
    bool ListenOnPort(int port, LogBase& log);
    bool ListenInRange(int first, int last, LogBase& log);
    // watch: a socket whose readiness ends the wait too (watchReady), with no connection taken.
    bool Accept(TorvaneSocket& target, DWORD heartbeatMs, DWORD timeoutMs, ProgressMonitor* monitor, LogBase& log,
        bool* aborted, SOCKET watch = INVALID_SOCKET, bool* watchReady = nullptr);

    bool WaitForData(DWORD ms, ProgressMonitor* monitor, bool* closed, LogBase& log);
    bool WaitForDataProgress(DWORD ms, LogBase& log, ProgressMonitor* monitor, bool* closed = nullptr,
        bool* aborted = nullptr);
    bool HasDataReady();
    // Bytes received and not yet taken by a read.
    bool HasBufferedInput() const { return m_receiveBuffer.GetLength() != 0; }
    // watch: as Accept's.
    bool WaitReadable(DWORD heartbeatMs, DWORD timeoutMs, ProgressMonitor* monitor, bool* error, bool* aborted,
        bool* timedOut, LogBase& log, SOCKET watch = INVALID_SOCKET, bool* watchReady = nullptr);
    bool WaitWritableSeconds(DWORD seconds, LogBase& log);
    bool WaitWritableMs(DWORD ms, LogBase& log);
    bool WaitWritable(DWORD heartbeatMs, DWORD timeoutMs, LogBase& log, ProgressMonitor* monitor, bool* aborted);

    // Sending and receiving (TorvaneSocketIo.cpp).
    // countStep (when not 0): progress and the send rate are counted in steps of that many bytes
    // (the blocks the caller read), however many bytes each send call took.
    bool SendBytes(const void* data, unsigned length, unsigned chunkSize, DWORD heartbeatMs, LogBase& log,
        ProgressMonitor* monitor, unsigned countStep = 0);
    // While on, progress counts only what the peer has taken (acknowledged), in steps of `step`
    // bytes; what waits in the socket's buffer is counted once the peer took it, at the latest in
    // DrainSent.
    void CountTakenOnly(bool on, unsigned step = 4096);
    // Waits until the peer has taken every byte handed to the socket (counting it while
    // CountTakenOnly is on); false on a stop, a broken connection or when the peer takes nothing
    // for the idle timeout.
    bool DrainSent(DWORD heartbeatMs, LogBase& log, ProgressMonitor* monitor);
    // How the peer answered this side's end of a connection whose data all went.
    enum class PeerEnd { kInOrder, kReset, kUnknown };
    // Sends this side's end (FIN) and waits up to timeoutMs for the peer's, reading and dropping
    // what it still sends: its close is kInOrder, a reset (before or after this side's end)
    // kReset. A stop, the time running out, or `other` becoming readable (a reply the peer sent
    // meanwhile) and the end not following within a second: kUnknown. The socket stays open.
    PeerEnd AwaitPeerEnd(DWORD heartbeatMs, DWORD timeoutMs, ProgressMonitor* monitor, SOCKET other);
    // Counting of what is sent starts anew (SentSoFar); CountTakenOnly(true) marks it too.
    void MarkSent();
    // What left this side of the bytes handed since the mark: handed minus what the kernel still
    // holds unsent, never below what the peer can hold. Once the socket is closed, as it was
    // read before the close: a reset or a broken connection sends nothing more, an orderly close
    // of a working one still sends everything handed.
    std::uint64_t SentSoFar() const;
    std::uint64_t HandedSoFar() const { return m_handed; }
    bool SendBytesCollecting(const void* data, unsigned length, unsigned firstChunkSize, unsigned firstChunkCount,
        unsigned laterChunkSize, DWORD heartbeatMs, LogBase& log, ProgressMonitor* monitor, DataBuffer& received);
    bool ReceiveBytes(void* buffer, unsigned& size, DWORD heartbeatMs, LogBase& log, ProgressMonitor* monitor,
        bool* timedOut, bool* aborted, bool* error, bool* closed);
    bool ReceiveToBuffer(DataBuffer& data, unsigned maxBytes, DWORD heartbeatMs, LogBase& log,
        ProgressMonitor* monitor, bool* timedOut, bool* aborted, bool* error, bool* closed);
    bool ReceiveToOutput(unsigned maxPiece, Output& output, DWORD heartbeatMs, LogBase& log,
        ProgressMonitor* monitor, bool* timedOut, bool* aborted, bool* error, bool* closed);
    bool ReceiveHeaderBlock(DataBuffer& data, DWORD heartbeatMs, LogBase& log, ProgressMonitor* monitor);
    bool ReceiveCrlfLine(DataBuffer& data, DWORD heartbeatMs, LogBase& log, ProgressMonitor* monitor);
    bool ReceiveExactly(void* buffer, unsigned count, DWORD heartbeatMs, LogBase& log, ProgressMonitor* monitor,
        unsigned* received);
    bool ReceiveCountToBuffer(unsigned count, DataBuffer& data, DWORD heartbeatMs, LogBase& log,
        ProgressMonitor* monitor);
    bool ReceiveCountToOutput(unsigned count, Output& output, DWORD heartbeatMs, LogBase& log,
        ProgressMonitor* monitor);
    bool ReceiveCount64ToOutput(std::uint64_t count, Output& output, DWORD heartbeatMs, LogBase& log,
        ProgressMonitor* monitor);
    // A time-out before the match is a failure; what arrived is then left in text.
    bool ReceiveUntilMatch(torvane::StringBuffer& text, const char* match, unsigned readSize, bool matchAtEnd,
        DWORD heartbeatMs, LogBase& log, ProgressMonitor* monitor);
    bool ReceiveOnce(void* buffer, unsigned& size, bool* timedOut, bool* closed, LogBase& log,
        ProgressMonitor* monitor);
    bool ReceiveUntilIdle(DataBuffer& data, LogBase& log, ProgressMonitor* monitor, bool* timedOut = nullptr,
        bool* closed = nullptr);
    bool DrainAvailable(DataBuffer& data, LogBase& log, ProgressMonitor* monitor);

private:
    bool CountSent(unsigned sent, LogBase& log, ProgressMonitor* monitor);
    // Counts the whole steps the peer took since the last count; `all` counts the last partial
    // step too once the peer took every byte handed. takenNow: what the peer has taken.
    bool CountTaken(bool all, LogBase& log, ProgressMonitor* monitor, std::uint64_t* takenNow = nullptr);
    bool ConnectImpl(const char* host, int port, DWORD heartbeatMs, LogBase& log, bool* lookupFailed,
        ProgressMonitor* monitor, bool monitored);
    bool BindAndListen(int port, bool exclusive, LogBase& log);
    // One recv from the socket itself (the receive buffer is not looked at).
    bool ReceiveFromSocket(void* buffer, unsigned& size, DWORD heartbeatMs, LogBase& log, ProgressMonitor* monitor,
        bool* timedOut, bool* aborted, bool* error, bool* closed);
    bool ReceiveLine(DataBuffer& data, bool headerBlock, DWORD heartbeatMs, LogBase& log, ProgressMonitor* monitor);
    void NoteReceived(unsigned n, ProgressMonitor* monitor);
    // Notes what left before the socket is closed; dropsUnsent: nothing still queued will leave.
    // True when the connection still works, so that more may leave until the reset.
    bool NoteSentAtClose(bool dropsUnsent);

    PerformanceMon m_receivePerformance { 2 };
    PerformanceMon m_sendPerformance { 1 };
    bool m_connected = false;
    SOCKET m_socket = INVALID_SOCKET;
    ParseBuffer m_receiveBuffer;
    DWORD m_idleTimeoutMs = 30000;
    DWORD m_connectTimeoutMs = 7000;
    int m_lastSendError = 0;
    int m_lastReceiveError = 0;
    torvane::StringBuffer m_remoteHost;
    int m_connectFailReason = 0;
    bool m_performanceEnabled = false;
    bool m_countTaken = false;
    unsigned m_takenStep = 4096;
    std::uint64_t m_handed = 0;
    std::uint64_t m_counted = 0;
    // What had left when the socket was closed (SentSoFar), valid while m_leftKnown.
    std::uint64_t m_leftAtClose = 0;
    bool m_leftKnown = false;
    NetAddress m_listenAddress;
};
