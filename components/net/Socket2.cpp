#include "components/net/Socket2.h"

#include "components/foundation/EncodingConvert.h"
#include "components/foundation/LogBase.h"
#include "components/foundation/ProgressMonitor.h"
#include "components/foundation/XString.h"
#include "components/foundation/DataSource.h"
#include "platform/base/Clock.h"

#include <cstring>
#include <memory>

namespace {
void ClearFlags(bool* a, bool* b, bool* c, bool* d)
{
    for (bool* f : { a, b, c, d })
        if (f)
            *f = false;
}

bool IsAscii(const char* text)
{
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) >= 0x80)
            return false;
    return true;
}
} // namespace

Socket2::Socket2() { m_channel.SetAnswerCloseNotify(true); }

Socket2::~Socket2()
{
    LogNull quiet;
    if (m_tls) {
        if (m_channel.IsConnected())
            m_channel.ShutdownChannel(0, m_closeTimeoutMs, quiet, nullptr);
        m_channel.CloseSocket(quiet);
    } else {
        m_socket.Close(quiet);
    }
}

bool Socket2::Connect(const char* host, int port, bool tls, DWORD heartbeatMs, DWORD connectTimeoutMs, LogBase& log,
    bool* lookupFailed, ProgressMonitor* monitor, int* failureReason, const TlsClientCertificate* clientCertificate)
{
    m_host.SetText(host ? host : "");
    m_tls = tls;
    // What an earlier connection left unread (a reply a stop kept) is no word of this one.
    m_pending.Empty();
    bool ok;
    if (tls) {
        ok = m_channel.ConnectAndEstablish(host, port, connectTimeoutMs, heartbeatMs, log, lookupFailed, monitor,
            clientCertificate);
        if (ok)
            m_peerClosed = false;
        if (failureReason)
            *failureReason = m_channel.GetFailReason();
    } else {
        m_socket.SetConnectTimeoutMs(connectTimeoutMs);
        ok = m_socket.Connect(host, port, heartbeatMs, log, lookupFailed, monitor);
        if (failureReason)
            *failureReason = m_socket.GetConnectFailReason();
    }
    return ok;
}

bool Socket2::StartTls(DWORD heartbeatMs, DWORD timeoutMs, LogBase& log, ProgressMonitor* monitor,
    const TlsClientCertificate* clientCertificate)
{
    m_channel.SetServerName(m_host.GetText());
    m_channel.SetProtocol("default");
    // Bytes already read past a match belong to the TLS stream now.
    if (m_pending.GetSize()) {
        m_socket.ReceiveBuffer().Append(m_pending.GetData(), m_pending.GetSize());
        m_pending.Empty();
    }
    m_tls = m_channel.EstablishChannel2(m_socket, timeoutMs, heartbeatMs, log, monitor, clientCertificate);
    if (m_tls)
        m_peerClosed = false;
    return m_tls;
}

void Socket2::ResumeSessionOf(const Socket2& other)
{
    m_channel.SetResumption(other.m_tls ? other.m_channel.GetResumption() : nullptr);
}

bool Socket2::Close(DWORD heartbeatMs, DWORD timeoutMs, LogBase& log, ProgressMonitor* monitor)
{
    m_pending.Empty();
    if (m_tls) {
        bool ok = !m_channel.IsConnected() || m_channel.ShutdownChannel(heartbeatMs, timeoutMs, log, monitor);
        m_channel.CloseSocket(log);
        return ok;
    }
    m_socket.Close(log);
    return true;
}

Socket2::PeerEnd Socket2::CloseAfterSending(DWORD heartbeatMs, DWORD timeoutMs, ProgressMonitor* monitor,
    const Socket2* reply)
{
    LogNull quiet;
    m_pending.Empty();
    const SOCKET other = reply ? reply->ActiveSocket().GetHandle() : INVALID_SOCKET;
    PeerEnd end = PeerEnd::kUnknown;
    if (m_tls) {
        if (m_channel.IsConnected() && m_channel.ShutdownChannel(heartbeatMs, timeoutMs, quiet, monitor))
            end = m_channel.GetSocket().AwaitPeerEnd(heartbeatMs, timeoutMs, monitor, other);
        else
            end = PeerEnd::kReset;
        m_channel.CloseSocket(quiet);
        return end;
    }
    end = m_socket.AwaitPeerEnd(heartbeatMs, timeoutMs, monitor, other);
    m_socket.Close(quiet);
    return end;
}

bool Socket2::CloseQuiet(DWORD heartbeatMs, DWORD timeoutMs, ProgressMonitor* monitor)
{
    LogNull quiet;
    return Close(heartbeatMs, timeoutMs, quiet, monitor);
}

void Socket2::Reset(LogBase& log)
{
    m_pending.Empty();
    m_channel.ResetSocket(log);
    m_socket.Reset(log);
}

void Socket2::CloseBoth(LogBase& log)
{
    m_pending.Empty();
    m_channel.CloseSocket(log);
    m_socket.Close(log);
}

bool Socket2::IsConnected() const
{
    return m_tls ? m_channel.IsConnected() : m_socket.IsConnected();
}

DWORD Socket2::GetIdleTimeoutMs() const { return ActiveSocket().GetIdleTimeoutMs(); }

void Socket2::SetPerformanceEnabled(bool on)
{
    m_socket.SetPerformanceEnabled(on);
    m_channel.SetPerformanceEnabled(on);
}

void Socket2::ResetPerformance()
{
    m_socket.ResetPerformance();
    m_channel.ResetPerformance();
}

bool Socket2::GetLocalAddress(torvane::StringBuffer& text, int& port) const
{
    return ActiveSocket().GetLocalAddress(text, port);
}

const char* Socket2::GetRemoteHost() const { return ActiveSocket().GetRemoteHost(); }

bool Socket2::SendBytes(const void* data, unsigned length, unsigned chunkSize, DWORD heartbeatMs,
    DWORD idleTimeoutMs, LogBase& log, ProgressMonitor* monitor)
{
    bool ok;
    if (m_tls) {
        ok = m_channel.SendBytes(data, length, heartbeatMs, idleTimeoutMs, log, monitor);
    } else {
        m_socket.SetIdleTimeoutMs(idleTimeoutMs);
        ok = m_socket.SendBytes(data, length, chunkSize, heartbeatMs, log, monitor);
    }
    if (ok && monitor && monitor->CheckHeartbeat(heartbeatMs)) {
        log.LogError("Socket SendBytes2 aborted by application.");
        return false;
    }
    return ok;
}

bool Socket2::SendCounted(const void* data, unsigned length, unsigned countStep, DWORD heartbeatMs,
    DWORD idleTimeoutMs, LogBase& log, ProgressMonitor* monitor)
{
    if (m_tls || countStep == 0 || length == 0)
        return SendBytes(data, length, countStep, heartbeatMs, idleTimeoutMs, log, monitor);
    m_socket.SetIdleTimeoutMs(idleTimeoutMs);
    bool ok = m_socket.SendBytes(data, length, length, heartbeatMs, log, monitor, countStep);
    if (ok && monitor && monitor->CheckHeartbeat(heartbeatMs)) {
        log.LogError("Socket SendBytes2 aborted by application.");
        return false;
    }
    return ok;
}

bool Socket2::SendString(const char* text, DWORD heartbeatMs, DWORD idleTimeoutMs, LogBase& log,
    ProgressMonitor* monitor, Handed* handed)
{
    if (handed)
        *handed = Handed::kNone;
    if (!text)
        return false;
    unsigned length = unsigned(std::strlen(text));
    const std::uint64_t wireBefore = ActiveSocket().HandedSoFar();
    auto textHanded = [&] { return m_tls ? m_channel.PlainHandedSoFar() : ActiveSocket().HandedSoFar(); };
    const std::uint64_t textBefore = textHanded();
    bool ok = m_tls ? m_channel.SendBytes(text, length, heartbeatMs, idleTimeoutMs, log, monitor)
                    : (m_socket.SetIdleTimeoutMs(idleTimeoutMs),
                          m_socket.SendBytes(text, length, 2048, heartbeatMs, log, monitor));
    if (handed)
        *handed = textHanded() - textBefore >= length ? Handed::kAll
            : ActiveSocket().HandedSoFar() != wireBefore ? Handed::kPart
                                                         : Handed::kNone;
    if (ok && monitor && monitor->CheckHeartbeat(heartbeatMs)) {
        log.LogError("Socket SendString aborted by application.");
        return false;
    }
    return ok;
}

bool Socket2::SendFromSource(DataSource& source, DWORD heartbeatMs, DWORD idleTimeoutMs, LogBase& log,
    ProgressMonitor* monitor, DWORD* bytesPerSecond, std::uint64_t* totalSent, DataBuffer* tail)
{
    m_sourceFailed = false;
    if (source.IsAtEnd())
        return true;
    // The source is read sixteen blocks at a time and each run goes out with as few calls as the
    // socket takes; each block is still counted and checked on its own. Over TLS the run goes to
    // the channel whole, so records are full size (the channel counts its own sends).
    constexpr unsigned kBlock = 4096;
    constexpr unsigned kBlocksPerRead = 16;
    std::unique_ptr<unsigned char[]> staged(new unsigned char[kBlock * kBlocksPerRead]);
    DWORD start = GetTickCount();
    std::uint64_t sum = 0;
    // Progress, and the rate, follow what the peer took, not what filled the socket's buffer: the
    // last bytes count once the peer has them (D485).
    struct Counting {
        TorvaneSocket& socket;
        bool on;
        ~Counting() { socket.CountTakenOnly(false); }
    } counting { m_socket, !m_tls };
    if (counting.on)
        m_socket.CountTakenOnly(true, kBlock);
    else
        m_channel.MarkSent();
    auto drained = [&] {
        // Over TLS too every byte must be known to have left: a queued close-notify says nothing
        // of the records still waiting before it (the channel counted their progress already).
        TorvaneSocket& socket = counting.on ? m_socket : m_channel.GetSocket();
        socket.SetIdleTimeoutMs(idleTimeoutMs);
        if (!socket.DrainSent(heartbeatMs, log, monitor))
            return false;
        if (!counting.on)
            return true;
        const DWORD elapsed = GetTickCount() - start;
        if (bytesPerSecond && elapsed > 0)
            *bytesPerSecond = DWORD(sum * 1000 / elapsed);
        return true;
    };
    for (;;) {
        // A stop said where nobody heeded it (a read's progress asked the monitor) holds here: the
        // heartbeat asks again only once its interval has passed, and the file could leave by then.
        if (monitor && monitor->IsAborted()) {
            log.LogError("Socket send aborted by application");
            return false;
        }
        DWORD read = 0;
        if (!source.ReadChunk(staged.get(), kBlock * kBlocksPerRead, &read, &log) && !source.IsAtEnd()) {
            // Taken for the end, a failed read would end the file on the server as if it were whole.
            m_sourceFailed = true;
            return false;
        }
        if (read == 0)
            return drained();
        // One send call takes as much of the run as the socket does; progress still counts blocks.
        if (!m_tls) {
            m_socket.SetIdleTimeoutMs(idleTimeoutMs);
            if (!m_socket.SendBytes(staged.get(), read, read, heartbeatMs, log, monitor, kBlock))
                return false;
            if (monitor && monitor->CheckHeartbeat(heartbeatMs)) {
                log.LogError("Socket SendBytes2 aborted by application.");
                return false;
            }
        } else if (!SendBytes(staged.get(), read, read, heartbeatMs, idleTimeoutMs, log, monitor)) {
            return false;
        }
        for (DWORD offset = 0; offset < read;) {
            const unsigned char* block = staged.get() + offset;
            unsigned got = read - offset < kBlock ? unsigned(read - offset) : kBlock;
            offset += got;
            if (tail) {
                unsigned keep = got < 16 ? got : 16;
                tail->Empty();
                tail->Append(block + got - keep, keep);
            }
            if (totalSent)
                *totalSent += got;
            DWORD now = GetTickCount();
            if (now < start) {
                start = now;
                sum = 0;
            }
            sum += got;
            if (now > start && bytesPerSecond)
                *bytesPerSecond = DWORD(sum * 1000 / (now - start));
            if (monitor && heartbeatMs && monitor->CheckHeartbeat(heartbeatMs)) {
                log.LogError("Socket send aborted by heartbeat callback");
                return false;
            }
        }
        if (source.IsAtEnd())
            return drained();
    }
}

bool Socket2::ReceiveBytes(DataBuffer& out, unsigned maxBytes, DWORD heartbeatMs, DWORD idleTimeoutMs, LogBase& log,
    ProgressMonitor* monitor, bool* timedOut, bool* aborted, bool* error, bool* closed)
{
    ClearFlags(timedOut, aborted, error, closed);
    bool ok;
    if (m_tls) {
        DataBuffer piece;
        bool ended = false, peerClosed = false;
        ok = m_channel.ReceiveBytes(piece, heartbeatMs, idleTimeoutMs, log, monitor, timedOut, aborted, error, &ended,
            &peerClosed);
        if (peerClosed)
            m_peerClosed = true;
        if (closed)
            *closed = ended || peerClosed;
        if (piece.GetSize())
            out.Append(piece.GetData(), piece.GetSize());
        ok = ok && piece.GetSize() > 0;
    } else {
        m_socket.SetIdleTimeoutMs(idleTimeoutMs);
        ok = m_socket.ReceiveToBuffer(out, maxBytes, heartbeatMs, log, monitor, timedOut, aborted, error, closed);
    }
    if (ok && monitor && monitor->CheckHeartbeat(heartbeatMs)) {
        log.LogError("Socket ReceiveBytes aborted by application.");
        if (aborted)
            *aborted = true;
        return false;
    }
    return ok;
}

bool Socket2::ReceiveInto(void* buffer, unsigned& size, DWORD heartbeatMs, DWORD idleTimeoutMs, LogBase& log,
    ProgressMonitor* monitor, bool* closed, bool* cut)
{
    if (closed)
        *closed = false;
    if (cut)
        *cut = false;
    unsigned wanted = size;
    size = 0;
    if (wanted == 0)
        return true;
    if (m_pending.GetSize() == 0) {
        bool timedOut = false, aborted = false, error = false, ended = false;
        if (!m_tls) {
            m_socket.SetIdleTimeoutMs(idleTimeoutMs);
            unsigned got = wanted;
            bool ok = m_socket.ReceiveBytes(buffer, got, heartbeatMs, log, monitor, &timedOut, &aborted, &error,
                &ended);
            if (closed)
                *closed = ended;
            if (cut)
                *cut = error;
            if (!ok || got == 0)
                return false;
            size = got;
            if (monitor && monitor->CheckHeartbeat(heartbeatMs)) {
                log.LogError("Socket ReceiveBytes aborted by application.");
                return false;
            }
            return true;
        }
        // Decrypted straight into the caller's buffer (D587).
        unsigned got = wanted;
        bool peerClosed = false;
        bool ok = m_channel.ReceiveInto(buffer, got, heartbeatMs, log, monitor, &timedOut, &aborted, &error, &ended,
            &peerClosed);
        if (peerClosed)
            m_peerClosed = true;
        if (closed)
            *closed = ended || m_peerClosed;
        // Only the close-notify ends a TLS stream in order: without it the bytes may stop anywhere.
        if (cut)
            *cut = !ended && (peerClosed || (!ok && !timedOut && !aborted));
        if (got == 0)
            return false;
        size = got;
        // A stop is logged as before; the bytes that came are the caller's all the same.
        if (ok && monitor && monitor->CheckHeartbeat(heartbeatMs))
            log.LogError("Socket ReceiveBytes aborted by application.");
        return true;
    }
    unsigned n = wanted < m_pending.GetSize() ? wanted : m_pending.GetSize();
    std::memcpy(buffer, m_pending.GetData(), n);
    m_pending.RemoveFront(n);
    size = n;
    return true;
}

bool Socket2::ReceiveUntilMatchDecoded(const char* match, torvane::StringBuffer& text, const char* charsetName,
    DWORD heartbeatMs, DWORD idleTimeoutMs, LogBase& log, ProgressMonitor* monitor, bool* timedOut, bool* aborted,
    bool* error, bool* closed)
{
    ClearFlags(timedOut, aborted, error, closed);
    text.Clear();
    if (!match || !*match)
        return false;
    std::size_t matchLength = std::strlen(match);
    // Raw bytes are collected up to the match and decoded once, so a character split between
    // two reads is never decoded in halves.
    DataBuffer raw;
    raw.TakeOver(m_pending);
    auto found = [&]() -> long {
        const unsigned char* at = raw.FindBytes(match, unsigned(matchLength));
        return at ? long(at - raw.GetData()) : -1;
    };
    long position = found();
    while (position < 0) {
        // A peer's end that came with the last bytes read closed the connection then: this read
        // meets it closed, and says so.
        if (!IsConnected()) {
            if (closed)
                *closed = true;
            m_pending.TakeOver(raw);
            return false;
        }
        if (raw.GetSize() > kMaxMatchText) {
            log.LogError("Reply exceeds the size limit");
            log.LogDataInt("limit", int(kMaxMatchText));
            return false;
        }
        // A reply's deadline holds inside a line too: a byte now and then would otherwise restart
        // the idle time-out for ever (D563).
        DWORD wait = idleTimeoutMs;
        bool clamped = false;
        if (m_replyDeadline) {
            const ULONGLONG now = GetTickCount64();
            if (now >= m_replyDeadline) {
                m_replyDeadlinePassed = true;
                if (timedOut)
                    *timedOut = true;
                text.AppendBytes(raw.GetData(), int(raw.GetSize()));
                return false;
            }
            if (m_replyDeadline - now < wait) {
                wait = DWORD(m_replyDeadline - now);
                clamped = true;
            }
        }
        unsigned before = raw.GetSize();
        bool t = false, a = false, e = false, c = false;
        bool ok;
        if (m_tls && clamped) {
            // A TLS read waits by its socket's own idle time-out.
            TorvaneSocket& socket = m_channel.GetSocket();
            const DWORD own = socket.GetIdleTimeoutMs();
            socket.SetIdleTimeoutMs(wait < own ? wait : own);
            ok = ReceiveBytes(raw, 2048, heartbeatMs, wait, log, monitor, &t, &a, &e, &c);
            socket.SetIdleTimeoutMs(own);
        } else {
            ok = ReceiveBytes(raw, 2048, heartbeatMs, wait, log, monitor, &t, &a, &e, &c);
        }
        if (t && clamped)
            m_replyDeadlinePassed = true;
        if (timedOut)
            *timedOut = t;
        if (aborted)
            *aborted = a;
        if (error)
            *error = e;
        if (closed)
            *closed = c;
        if (a || e || !ok || raw.GetSize() == before) {
            // What arrived stays visible to the caller; a time-out or close is still a failure.
            text.AppendBytes(raw.GetData(), int(raw.GetSize()));
            return false;
        }
        position = found();
    }
    unsigned end = unsigned(position) + unsigned(matchLength);
    if (end < raw.GetSize())
        m_pending.Append(raw.GetData() + end, raw.GetSize() - end);
    raw.SetSize(end);

    torvane::StringBuffer name(charsetName ? charsetName : "utf-8");
    name.Trim();
    if (name.EqualsNoCase("utf-8") || name.EqualsNoCase("ansi")) {
        text.AppendBytes(raw.GetData(), int(raw.GetSize()));
        return true;
    }
    DataBuffer utf8;
    EncodingConvert converter;
    if (!converter.ConvertFromNamedCharset(name.GetText(), 65001, raw.GetData(), raw.GetSize(), utf8)) {
        text.AppendBytes(raw.GetData(), int(raw.GetSize()));
        return true;
    }
    text.AppendBytes(utf8.GetData(), int(utf8.GetSize()));
    return true;
}

bool Socket2::ReceiveUntilMatch(const char* match, torvane::StringBuffer& text, DWORD heartbeatMs,
    DWORD idleTimeoutMs, LogBase& log, ProgressMonitor* monitor, bool* timedOut, bool* aborted, bool* error,
    bool* closed)
{
    return ReceiveUntilMatchDecoded(match, text, "utf-8", heartbeatMs, idleTimeoutMs, log, monitor, timedOut,
        aborted, error, closed);
}

bool Socket2::ReceiveUntilMatchText(const XString& match, XString& text, const char* charsetName, DWORD heartbeatMs,
    DWORD idleTimeoutMs, LogBase& log, ProgressMonitor* monitor, bool* timedOut, bool* aborted, bool* error,
    bool* closed)
{
    const char* matchUtf8 = match.GetUtf8();
    torvane::StringBuffer name(charsetName ? charsetName : "utf-8");
    name.Trim();
    // Replies end in ASCII terminators; a match outside ASCII is looked for in the charset's form.
    torvane::StringBuffer rawMatch(matchUtf8);
    if (!IsAscii(matchUtf8) && !name.EqualsNoCase("utf-8") && !name.EqualsNoCase("ansi")) {
        DataBuffer converted;
        EncodingConvert converter;
        if (converter.ConvertToNamedCharset(65001, name.GetText(), reinterpret_cast<const unsigned char*>(matchUtf8),
                unsigned(std::strlen(matchUtf8)), converted)) {
            rawMatch.Clear();
            rawMatch.AppendBytes(converted.GetData(), int(converted.GetSize()));
        }
    }
    torvane::StringBuffer result;
    bool ok = ReceiveUntilMatchDecoded(rawMatch.GetText(), result, name.GetText(), heartbeatMs, idleTimeoutMs, log,
        monitor, timedOut, aborted, error, closed);
    text.SetFromUtf8N(result.GetText(), result.GetLength());
    return ok;
}

bool Socket2::ReceiveReply(std::vector<std::string>& lines,
    const std::function<ReplyLine(const std::string&)>& judge, const char* charsetName, DWORD heartbeatMs,
    DWORD idleTimeoutMs, LogBase& log, ProgressMonitor* monitor, ReplyFailure* failure, DWORD lookMs)
{
    ReplyFailure local;
    ReplyFailure& f = failure ? *failure : local;
    f = ReplyFailure();
    lines.clear();
    std::size_t total = 0;
    bool plain = !charsetName || !*charsetName || std::strcmp(charsetName, "ansi") == 0
        || std::strcmp(charsetName, "utf-8") == 0;
    XString match;
    match.SetFromUtf8("\n");
    // Each wait is bounded by the idle time-out, and the whole reply by twice that from its first
    // byte: a server that sends a line now and then would otherwise hold the caller for ever (D563).
    const ULONGLONG allowed = 2ull * idleTimeoutMs;
    if (allowed && !m_pending.GetSize() && IsConnected()
        && !ReceiveBytes(m_pending, 2048, heartbeatMs, lookMs ? lookMs : idleTimeoutMs, log, monitor, &f.timedOut,
            &f.aborted, nullptr, &f.closed)) {
        // As a read of the first line that failed: what came of it is not kept for the next reply.
        // A stop heard once it came keeps it, untouched: the reply is read whole later.
        if (!f.aborted)
            m_pending.Empty();
        return false;
    }
    f.begun = m_pending.GetSize() > 0;
    const ULONGLONG firstByte = GetTickCount64();
    struct DeadlineScope {
        Socket2& socket;
        ~DeadlineScope() { socket.m_replyDeadline = 0; }
    } scope { *this };
    m_replyDeadline = allowed ? firstByte + allowed : 0;
    auto overDeadline = [&] {
        f.overDeadline = true;
        f.timedOut = true;
        const ULONGLONG seconds = allowed / 1000;
        const std::string words = "the server's reply did not end within "
            + (allowed % 1000 ? std::to_string(allowed) + " ms"
                              : std::to_string(seconds) + (seconds == 1 ? " second" : " seconds"))
            + " of its first byte (twice the idle time-out)";
        // Read as the connection's failure wherever the reply was awaited (D486).
        log.LogData("SocketError", words.c_str());
        return false;
    };
    for (;;) {
        std::string line;
        bool ok;
        m_replyDeadlinePassed = false;
        if (plain) {
            torvane::StringBuffer text;
            ok = ReceiveUntilMatch("\n", text, heartbeatMs, idleTimeoutMs, log, monitor, &f.timedOut, &f.aborted,
                nullptr, &f.closed);
            line.assign(text.GetText() ? text.GetText() : "", std::size_t(text.GetLength()));
        } else {
            XString text;
            ok = ReceiveUntilMatchText(match, text, charsetName, heartbeatMs, idleTimeoutMs, log, monitor,
                &f.timedOut, &f.aborted, nullptr, &f.closed);
            line.assign(text.GetUtf8());
        }
        if (!ok) {
            f.begun = f.begun || !line.empty();
            // What arrived of a line cut by the deadline waits for nothing: the reply is given up.
            if (m_replyDeadlinePassed)
                return overDeadline();
            return false;
        }
        total += line.size();
        if (total > kMaxReplyBytes) {
            f.tooLong = true;
            log.LogError("Reply exceeds the size limit");
            log.LogDataInt("limit", int(kMaxReplyBytes));
            return false;
        }
        switch (judge(line)) {
        case ReplyLine::kDiscarded:
            break;
        case ReplyLine::kContinues:
            lines.push_back(std::move(line));
            break;
        case ReplyLine::kEnds:
            lines.push_back(std::move(line));
            return true;
        case ReplyLine::kStop:
            f.stopped = true;
            return false;
        }
    }
}

void Socket2::WaitForReply(DWORD ms, LogBase& log, ProgressMonitor* monitor, bool* aborted)
{
    if (aborted)
        *aborted = false;
    if (m_tls || m_pending.GetSize() || !monitor)
        return;
    m_socket.WaitForDataProgress(ms, log, monitor, nullptr, aborted);
}

Socket2* Socket2::AcceptNext(DWORD heartbeatMs, DWORD timeoutMs, LogBase& log, bool* aborted,
    ProgressMonitor* monitor, const Socket2* watch, bool* watchReady)
{
    if (watchReady)
        *watchReady = false;
    // What the watched connection already holds unread is there to read now; its socket may
    // never be readable for it.
    if (watch && watch->HasUnreadInput()) {
        if (aborted)
            *aborted = false;
        if (watchReady)
            *watchReady = true;
        return nullptr;
    }
    const SOCKET watched = watch ? watch->ActiveSocket().GetHandle() : INVALID_SOCKET;
    auto* accepted = new Socket2();
    if (!m_socket.Accept(accepted->m_socket, heartbeatMs, timeoutMs, monitor, log, aborted, watched, watchReady)) {
        delete accepted;
        return nullptr;
    }
    return accepted;
}

bool Socket2::ListenAnyPort(LogBase& log) { return !m_tls && m_socket.ListenAnyPort(log); }
bool Socket2::ListenOnPort(int port, LogBase& log) { return !m_tls && m_socket.ListenOnPort(port, log); }
bool Socket2::ListenInRange(int first, int last, LogBase& log)
{
    return !m_tls && m_socket.ListenInRange(first, last, log);
}
