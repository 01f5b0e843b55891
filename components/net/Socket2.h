#pragma once
// One connection, plain or TLS behind the same operations: reads until a match keep the bytes
// after the match for the next read, data sources are sent in blocks, and a close sends the TLS
// close-notify. Used by the FTP engine (control and data connections), the SMTP session and POP3;
// one thread at a time.

#include "components/foundation/DataBuffer.h"
#include "components/foundation/StringBuffer.h"
#include "components/net/SChannel.h"
#include "components/net/TorvaneSocket.h"

#include <functional>
#include <string>
#include <vector>

class DataSource;
class LogBase;
class ProgressMonitor;
class XString;

class Socket2 {
public:
    Socket2();
    Socket2(const Socket2&) = delete;
    Socket2& operator=(const Socket2&) = delete;
    virtual ~Socket2();

    bool Connect(const char* host, int port, bool tls, DWORD heartbeatMs, DWORD connectTimeoutMs, LogBase& log,
        bool* lookupFailed, ProgressMonitor* monitor, int* failureReason,
        const TlsClientCertificate* clientCertificate);
    bool StartTls(DWORD heartbeatMs, DWORD timeoutMs, LogBase& log, ProgressMonitor* monitor,
        const TlsClientCertificate* clientCertificate);
    // The next TLS handshake of this connection offers to resume the session that other runs now
    // (a TLS data connection beside its control connection). Nothing is offered when other has no
    // resumable session.
    void ResumeSessionOf(const Socket2& other);
    bool IsSessionResumed() const { return m_tls && m_channel.IsSessionResumed(); }
    bool Close(DWORD heartbeatMs, DWORD timeoutMs, LogBase& log, ProgressMonitor* monitor);
    using PeerEnd = TorvaneSocket::PeerEnd;
    // Closes a connection whose data all went and tells how the peer answered: over TLS the
    // close-notify goes first (one that cannot go: kReset), then TorvaneSocket::AwaitPeerEnd.
    // `reply` is the connection whose reply a peer may send before its end.
    PeerEnd CloseAfterSending(DWORD heartbeatMs, DWORD timeoutMs, ProgressMonitor* monitor, const Socket2* reply);
    bool CloseQuiet(DWORD heartbeatMs, DWORD timeoutMs, ProgressMonitor* monitor);
    // Ends the connection with a reset (no TLS close, nothing unsent delivered): for a transfer
    // given up, which the peer must not take for a whole one.
    void Reset(LogBase& log);
    // Of the data the last SendFromSource sent, what left this side (over TLS, in records whose
    // last byte left): never below what the peer can hold, read before or after a close alike.
    std::uint64_t SentSoFar() { return m_tls ? m_channel.PlainSentSoFar() : m_socket.SentSoFar(); }
    void CloseBoth(LogBase& log);
    bool IsConnected() const;
    // Bytes came that no read has taken yet (over TLS, records or their plain text).
    bool HasUnreadInput() const
    {
        return m_pending.GetSize() != 0 || (m_tls ? m_channel.HasUnreadInput() : m_socket.HasBufferedInput());
    }
    bool IsTls() const { return m_tls; }
    bool PeerClosed() const { return m_peerClosed; }
    // The socket error of the last failed send, 0 when none.
    int LastSendError() const { return ActiveSocket().GetLastSendError(); }
    // The last send failed because the connection broke (a reset), not on a time-out or a stop.
    bool SendBroke() const
    {
        const int error = LastSendError();
        return error != 0 && error != WSAEWOULDBLOCK;
    }

    bool SendBytes(const void* data, unsigned length, unsigned chunkSize, DWORD heartbeatMs, DWORD idleTimeoutMs,
        LogBase& log, ProgressMonitor* monitor);
    // As SendBytes, but a plain connection sends with as few calls as the socket takes while the
    // progress still counts steps of countStep bytes (the TLS channel counts its own records).
    bool SendCounted(const void* data, unsigned length, unsigned countStep, DWORD heartbeatMs, DWORD idleTimeoutMs,
        LogBase& log, ProgressMonitor* monitor);
    // How much of a text SendString was given went to the connection (over TLS, in whole records).
    // A send that failed on a stop heard after its last byte left has handed it all.
    enum class Handed { kNone, kPart, kAll };
    bool SendString(const char* text, DWORD heartbeatMs, DWORD idleTimeoutMs, LogBase& log, ProgressMonitor* monitor,
        Handed* handed = nullptr);
    // Over a plain connection progress and the rate count what the peer has taken, and it returns
    // once the peer has every byte (D485).
    // A read of the source that fails is no end of it: the send fails, and SourceFailed() says so.
    bool SendFromSource(DataSource& source, DWORD heartbeatMs, DWORD idleTimeoutMs, LogBase& log,
        ProgressMonitor* monitor, DWORD* bytesPerSecond, std::uint64_t* totalSent, DataBuffer* tail);
    bool SourceFailed() const { return m_sourceFailed; }
    // The last read failed on the peer's reset (not a time-out, a stop or the peer's close).
    bool ReceiveWasReset() const { return ActiveSocket().GetLastReceiveError() == WSAECONNRESET; }
    bool ReceiveBytes(DataBuffer& out, unsigned maxBytes, DWORD heartbeatMs, DWORD idleTimeoutMs, LogBase& log,
        ProgressMonitor* monitor, bool* timedOut, bool* aborted, bool* error, bool* closed);
    // Up to size bytes straight into the caller's buffer; size becomes the count. Over TLS the
    // records received so far are decrypted into it; what one holds beyond it waits for the next
    // read. closed: the peer ended the connection. cut: the connection ended or failed otherwise
    // than by the peer's orderly close (a reset; over TLS a TCP close without the close-notify),
    // with or without bytes.
    bool ReceiveInto(void* buffer, unsigned& size, DWORD heartbeatMs, DWORD idleTimeoutMs, LogBase& log,
        ProgressMonitor* monitor, bool* closed, bool* cut = nullptr);
    // Before a TLS close: takes in what the server sent unasked (session tickets), waiting up to
    // waitMs for those still to come, so the close does not reset the connection.
    void TakeInUnread(DWORD waitMs)
    {
        if (m_tls)
            m_channel.TakeInUnread(waitMs);
    }
    // The text up to and including the first occurrence of match. Bytes after it wait in pending.
    bool ReceiveUntilMatch(const char* match, torvane::StringBuffer& text, DWORD heartbeatMs, DWORD idleTimeoutMs,
        LogBase& log, ProgressMonitor* monitor, bool* timedOut, bool* aborted, bool* error, bool* closed);
    // The same with the received bytes decoded from charsetName ("utf-8", "ansi" or a charset
    // name) into UTF-8.
    bool ReceiveUntilMatchText(const XString& match, XString& text, const char* charsetName, DWORD heartbeatMs,
        DWORD idleTimeoutMs, LogBase& log, ProgressMonitor* monitor, bool* timedOut, bool* aborted, bool* error,
        bool* closed);
    // How a line of a command reply counts (see ReceiveReply).
    enum class ReplyLine { kContinues, kEnds, kDiscarded, kStop };
    // Why ReceiveReply failed; all false when it succeeded. begun: some of the reply had come.
    struct ReplyFailure {
        bool timedOut = false, aborted = false, closed = false, tooLong = false, stopped = false,
             overDeadline = false, begun = false;
    };
    // One reply of a line-based command protocol (FTP, SMTP): lines up to LF, line ends kept, are
    // read and judged one by one until judge says the reply ends (kept lines go to lines, discarded
    // ones are dropped, kStop gives up). Everything read for one reply is bounded by kMaxReplyBytes,
    // and by twice the idle time-out from its first byte (D563), so a server that never ends its
    // reply costs no more than that. lookMs, when not 0, is a shorter wait for the reply's first
    // byte (a look for an early reply): a reply that has begun is read on with the idle time-out.
    bool ReceiveReply(std::vector<std::string>& lines, const std::function<ReplyLine(const std::string&)>& judge,
        const char* charsetName, DWORD heartbeatMs, DWORD idleTimeoutMs, LogBase& log, ProgressMonitor* monitor,
        ReplyFailure* failure = nullptr, DWORD lookMs = 0);
    // Waits up to ms for the reply to a command to become readable, in short slices that let the
    // application stop a slow server (aborted). Plain connections only; a TLS one returns at once.
    void WaitForReply(DWORD ms, LogBase& log, ProgressMonitor* monitor, bool* aborted);
    // Whether a plain connection takes data within the time; a TLS one is taken as writable.
    bool WaitWritableSeconds(DWORD seconds, LogBase& log) { return m_tls || m_socket.WaitWritableSeconds(seconds, log); }
    // Talks over an already connected plain stream (a socket pair in tests and fuzz harnesses).
    void AttachConnectedHandle(SOCKET handle)
    {
        m_tls = false;
        m_peerClosed = false;
        m_socket.AttachConnectedHandle(handle);
    }

    // A new plain connection for the next incoming one, or null; the caller owns it. With watch,
    // the wait ends too, with null and watchReady, once that connection has something to read (a
    // reply, or its end).
    Socket2* AcceptNext(DWORD heartbeatMs, DWORD timeoutMs, LogBase& log, bool* aborted, ProgressMonitor* monitor,
        const Socket2* watch = nullptr, bool* watchReady = nullptr);

    bool ListenAnyPort(LogBase& log);
    bool ListenOnPort(int port, LogBase& log);
    bool ListenInRange(int first, int last, LogBase& log);
    void SetListenAddress(const char* literal) { m_socket.SetListenAddress(literal); }
    bool GetLocalAddress(torvane::StringBuffer& text, int& port) const;
    const char* GetRemoteHost() const;
    // The name a later StartTls verifies the server by, for connections that were accepted.
    void SetPeerName(const char* name) { m_host.SetText(name); }

    void SetIdleTimeoutMs(DWORD ms) { ActiveSocket().SetIdleTimeoutMs(ms); }
    DWORD GetIdleTimeoutMs() const;
    void SetConnectTimeoutSeconds(DWORD s) { ActiveSocket().SetConnectTimeoutSeconds(s); }
    bool SetKeepAlive(bool on, LogBase&) { return ActiveSocket().SetKeepAlive(on); }
    void SetPerformanceEnabled(bool on);
    void ResetPerformance();
    void SetRequireVerifiedServerCert(bool on) { m_channel.SetRequireVerifiedServerCert(on); }
    bool GetRequireVerifiedServerCert() const { return m_channel.GetRequireVerifiedServerCert(); }
    void SetServerCertRequirement(const char* name, const char* value) { m_channel.SetServerCertRequirement(name, value); }
    void GetServerCertRequirement(torvane::StringBuffer& name, torvane::StringBuffer& value) const
    {
        m_channel.GetServerCertRequirement(name, value);
    }
    SChannel& Channel() { return m_channel; }
    // Ceiling on the text a read until a match may collect.
    static constexpr unsigned kMaxMatchText = TorvaneSocket::kMaxBufferedBytes;
    // Ceiling on one command reply, all its lines together (an FTP STAT listing is the longest
    // honest one).
    static constexpr unsigned kMaxReplyBytes = 4u * 1024 * 1024;

private:
    TorvaneSocket& ActiveSocket() { return m_tls ? m_channel.GetSocket() : m_socket; }
    const TorvaneSocket& ActiveSocket() const
    {
        return m_tls ? const_cast<SChannel&>(m_channel).GetSocket() : m_socket;
    }
    bool ReceiveUntilMatchDecoded(const char* match, torvane::StringBuffer& text, const char* charsetName,
        DWORD heartbeatMs, DWORD idleTimeoutMs, LogBase& log, ProgressMonitor* monitor, bool* timedOut,
        bool* aborted, bool* error, bool* closed);

    DataBuffer m_pending;
    // While ReceiveReply reads: the tick its reply must have ended by (0: none), and whether a
    // read until a match stopped at it.
    ULONGLONG m_replyDeadline = 0;
    bool m_replyDeadlinePassed = false;
    bool m_tls = false;
    SChannel m_channel;
    TorvaneSocket m_socket;
    torvane::StringBuffer m_host;
    bool m_peerClosed = false;
    bool m_sourceFailed = false;
    DWORD m_closeTimeoutMs = 30000;
};
