// Send and receive loops of TorvaneSocket.
#include "components/net/TorvaneSocket.h"

#include "components/foundation/DataBuffer.h"
#include "components/foundation/LogBase.h"
#include "components/foundation/Output.h"
#include "components/foundation/ProgressMonitor.h"
#include "platform/base/Clock.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {
// Null pointers are skipped, so a caller passes only the flags it has; ReceiveOnce fills its two
// spare places with nullptr.
void ClearFlags(bool* a, bool* b, bool* c, bool* d)
{
    for (bool* f : { a, b, c, d })
        if (f)
            *f = false;
}

// Most bytes a counted receive asks for in one round. A count of 5,000,000 is read as 2,200,000,
// 2,200,000 and 600,000, with an abort check between rounds.
constexpr unsigned kCountPiece = 2200000;
// 201,326,592 bytes: the largest count ReceiveCountToBuffer and ReceiveCountToOutput accept in one
// call.
constexpr unsigned kMaxCount = 0xC000000;
} // namespace

// Hands data to the socket in pieces of at most chunkSize and reports progress in one of three
// ways: by what the peer took when m_countTaken is set, by each send when countStep is 0, or
// otherwise in blocks of countStep. An abort or idle timeout leaves the socket open with part of
// the data possibly gone; a hard send error closes it.
bool TorvaneSocket::SendBytes(const void* data, unsigned length, unsigned chunkSize, DWORD heartbeatMs,
    LogBase& log, ProgressMonitor* monitor, unsigned countStep)
{
    if (m_socket == INVALID_SOCKET) {
        log.LogError("No socket exists for sending (2)");
        return false;
    }
    if (chunkSize == 0)
        chunkSize = 2048;
    // Each send asks not to wait; the socket itself stays in blocking mode.
    m_lastSendError = 0;
    const auto* p = static_cast<const unsigned char*>(data);
    // Null data is treated as nothing to send and succeeds, whatever the length says.
    unsigned remaining = data ? length : 0;
    unsigned uncounted = 0;
    while (remaining > 0) {
        unsigned piece = remaining < chunkSize ? remaining : chunkSize;
        if (monitor && monitor->CheckHeartbeat(heartbeatMs)) {
            log.LogError("Socket SendBytes2 aborted by application. (1)");
            return false;
        }
        int sent = SendSocketNoWait(m_socket, p, int(piece));
        if (sent < 0) {
            int error = WSAGetLastError();
            // A would-block code stays here after the wait too, which is why NoteSentAtClose does
            // not take that code as a broken connection.
            m_lastSendError = error;
            if (error == WSAEWOULDBLOCK) {
                bool aborted = false;
                if (!WaitWritable(heartbeatMs, m_idleTimeoutMs, log, monitor, &aborted)) {
                    log.LogError(aborted ? "Socket send aborted by application" : "Socket send idle timeout");
                    return false;
                }
                // Nothing was accepted, so p and remaining are unchanged and the same piece is
                // offered again.
                continue;
            }
            LogSocketError(error, log);
            log.LogError("Error sending on socket");
            log.LogDataInt("send_size", int(piece));
            Close(log);
            return false;
        }
        if (sent == 0) {
            Sleep(10);
            continue;
        }
        // The socket may accept less than the piece offered, so the position moves by what it took
        // and the next piece is cut from there.
        p += sent;
        remaining -= unsigned(sent);
        // The running total that CountTaken, SentSoFar and DrainSent compare with the socket's
        // queue. It has to grow by exactly what the socket accepted.
        m_handed += unsigned(sent);
        if (m_countTaken) {
            // The rate counts bytes as the socket accepts them, while progress in this mode waits
            // for CountTaken to see them leave the queue.
            if (m_performanceEnabled)
                m_sendPerformance.AddBytes(unsigned(sent), monitor);
            if (!CountTaken(false, log, monitor))
                return false;
            continue;
        }
        if (countStep == 0) {
            if (!CountSent(unsigned(sent), log, monitor))
                return false;
            continue;
        }
        uncounted += unsigned(sent);
        // Large sends are split into equal progress steps and the remainder is carried over. With
        // countStep 4096 and one send of 10,000 bytes, 4096 and 4096 are counted and 1808 wait for
        // the next send, or are counted at once if nothing remains.
        while (uncounted >= countStep || (remaining == 0 && uncounted > 0)) {
            unsigned step = uncounted < countStep ? uncounted : countStep;
            if (!CountSent(step, log, monitor))
                return false;
            uncounted -= step;
        }
    }
    return true;
}

// Records bytes that left for the rate and the progress; false when the application aborts.
bool TorvaneSocket::CountSent(unsigned sent, LogBase& log, ProgressMonitor* monitor)
{
    if (m_performanceEnabled)
        m_sendPerformance.AddBytes(sent, monitor);
    if (!monitor)
        return true;
    bool abort = false;
    monitor->ConsumeProgress(sent, &abort);
    if (abort)
        log.LogError("Socket send aborted by application");
    return !abort;
}

// Switches SendBytes from counting progress on sending to counting it as the peer takes bytes. A
// step of 0 becomes 4096. Turning it on starts the tallies afresh; turning it off leaves them
// readable.
void TorvaneSocket::CountTakenOnly(bool on, unsigned step)
{
    m_countTaken = on;
    m_takenStep = step ? step : 4096;
    // Kept after counting ends, for what a transfer that failed left with the peer.
    if (on)
        MarkSent();
}

// Starts a new span of measurement: handed, counted and the figure noted at close all refer to
// bytes since this call. It belongs before the first send of a transfer, or earlier bytes would be
// included.
void TorvaneSocket::MarkSent()
{
    m_handed = m_counted = 0;
    m_leftKnown = false;
}

// Works out what the peer took as the bytes handed over minus those still waiting in the socket,
// and reports the part not yet counted. SendBytes calls it with all false after each send;
// DrainSent calls it with all true so that the short last step is counted too. False means the
// application aborted.
bool TorvaneSocket::CountTaken(bool all, LogBase& log, ProgressMonitor* monitor, std::uint64_t* takenNow)
{
    // A socket that cannot say what waits in it counts what it was handed, as before.
    const int unsent = SocketUnsentBytes(m_socket);
    const std::uint64_t waiting = unsent > 0 ? std::uint64_t(unsent) : 0;
    // The queue may also hold bytes handed over before the last MarkSent, so it can exceed
    // m_handed; the unsigned subtraction would then wrap, and zero is used instead.
    const std::uint64_t taken = m_handed > waiting ? m_handed - waiting : 0;
    if (takenNow)
        *takenNow = taken;
    // A socket whose sender counts its own progress (TLS records) is only looked at.
    if (!m_countTaken)
        return true;
    // Counted in whole steps, so progress moves as the blocks handed over do; only the last may be
    // short, once the peer took everything.
    while (m_counted < taken && (taken - m_counted >= m_takenStep || (all && taken == m_handed))) {
        // With steps of 4096, 10,000 bytes handed over and 3,000 waiting, 7,000 are taken and one
        // step is counted. When the queue is empty and all is set, the rest follows as 4096 and
        // 1808.
        const unsigned step = unsigned(std::min<std::uint64_t>(m_takenStep, taken - m_counted));
        m_counted += step;
        if (!monitor)
            continue;
        bool abort = false;
        monitor->ConsumeProgress(step, &abort);
        if (abort) {
            log.LogError("Socket send aborted by application");
            return false;
        }
    }
    return true;
}

// On an open socket this is the bytes handed over minus those not yet sent out, so 10,000 handed
// over with 3,000 unsent gives 7,000. After a close the queue can no longer be asked, and the
// figure NoteSentAtClose stored is used if there is one.
std::uint64_t TorvaneSocket::SentSoFar() const
{
    if (m_socket == INVALID_SOCKET)
        return m_leftKnown ? m_leftAtClose : m_handed;
    // Bytes that left may reach the peer whether or not it acknowledged them yet.
    const int queued = SocketUnsentOutBytes(m_socket);
    if (queued < 0)
        return m_handed;
    return m_handed > std::uint64_t(queued) ? m_handed - std::uint64_t(queued) : 0;
}

// Has to run while the socket is still open, since it reads the queue and the pending error. It
// stores what SentSoFar will answer after the close, and returns true only for a working
// connection whose unsent bytes are to be dropped.
bool TorvaneSocket::NoteSentAtClose(bool dropsUnsent)
{
    if (m_socket == INVALID_SOCKET)
        return false;
    // A connection that failed sends nothing it still holds, whatever close follows.
    const bool broken
        = (m_lastSendError != 0 && m_lastSendError != WSAEWOULDBLOCK) || PendingSocketError(m_socket) != 0;
    m_leftKnown = true;
    if (!broken && !dropsUnsent) {
        // An orderly close still sends what is queued, so everything handed over counts as having
        // left.
        m_leftAtClose = m_handed;
        return false;
    }
    // A working connection being reset may still send between this reading and the reset: what
    // the kernel sends at once whatever the pace is counted as gone (two segments of up to 64 KB,
    // and more before its first ten segments), and Reset adds what the pace lets out. That is read
    // before the queue: read after, it would miss the unpaced segments that left between.
    const std::uint64_t unpaced = broken ? 0 : SocketMostUnpacedBytes(m_socket);
    m_leftAtClose = SentSoFar();
    // The allowance is capped by what is still queued, so the figure cannot pass m_handed. With
    // 100,000 handed over, 60,000 gone and 30,000 unpaced, the result is 90,000; with 50,000
    // unpaced it is 100,000.
    m_leftAtClose += std::min(m_handed - m_leftAtClose, unpaced);
    return !broken;
}

// Waits until the peer has taken everything handed over since MarkSent, counting the progress on
// the way. It fails on an abort, on a socket error, or when the peer takes nothing for longer than
// the idle timeout; a slow peer that keeps taking bytes can make it last much longer than that.
bool TorvaneSocket::DrainSent(DWORD heartbeatMs, LogBase& log, ProgressMonitor* monitor)
{
    // Nothing tells when the peer acknowledges: the queue is looked at every few milliseconds.
    constexpr DWORD kLook = 10;
    // Elapsed time is an unsigned difference of tick counts, which stays right when the counter
    // wraps to zero.
    DWORD lastHeadway = GetTickCount();
    std::uint64_t lastTaken = m_counted;
    for (;;) {
        std::uint64_t taken = 0;
        if (!CountTaken(true, log, monitor, &taken))
            return false;
        // Also true on the first look when nothing was handed over, or when the socket cannot
        // report its queue and CountTaken treats all of it as taken.
        if (taken >= m_handed)
            return true;
        // A reset leaves the queue's count as it was: the wait would last the idle timeout.
        if (const int error = PendingSocketError(m_socket)) {
            m_lastSendError = error;
            LogSocketError(error, log);
            log.LogError("Error sending on socket");
            return false;
        }
        // Headway is what the peer took, which moves before the next whole step is counted.
        if (taken != lastTaken) {
            lastTaken = taken;
            lastHeadway = GetTickCount();
        } else if (GetTickCount() - lastHeadway > m_idleTimeoutMs) {
            log.LogError("Socket send idle timeout");
            return false;
        }
        if (monitor) {
            // A stop is heard while the peer takes nothing, as in a blocked send.
            bool abort = false;
            // Zero bytes add no progress; the call is made only to learn whether the application
            // wants to stop.
            monitor->ConsumeProgress(0, &abort);
            if (abort || monitor->CheckHeartbeat(heartbeatMs)) {
                log.LogError("Socket send aborted by application");
                return false;
            }
        }
        Sleep(kLook);
    }
}

// Ends our sending side, then reads until the peer ends its own. A read of zero bytes is an
// orderly end and a failed read is a reset. No socket, a timeout, an abort, or activity on the
// other socket without an end here leaves the outcome unknown.
TorvaneSocket::PeerEnd TorvaneSocket::AwaitPeerEnd(DWORD heartbeatMs, DWORD timeoutMs, ProgressMonitor* monitor,
    SOCKET other)
{
    if (m_socket == INVALID_SOCKET)
        return PeerEnd::kUnknown;
    // A reset that came while the last bytes were taken waits as the socket's error; a connection
    // already gone takes no end of ours.
    if (PendingSocketError(m_socket) != 0 || ShutdownSend(m_socket) != 0)
        return PeerEnd::kReset;
    constexpr DWORD kSlice = 20;
    // Once the other socket has something to read, this one gets one more second to show its end,
    // even if timeoutMs would allow longer.
    constexpr DWORD kAfterOther = 1000;
    const DWORD start = GetTickCount();
    DWORD otherAt = 0;
    bool otherReady = false;
    // Whatever the peer still sends is read and thrown away, because its end can only be seen
    // after the data in front of it.
    std::vector<unsigned char> dropped(16384);
    for (;;) {
        // This wait also paces the loop: while nothing arrives, the checks below run about every
        // 20 ms.
        if (WaitSocketReadable(m_socket, kSlice) > 0) {
            const int n = ReceiveSocket(m_socket, dropped.data(), int(dropped.size()));
            if (n == 0)
                return PeerEnd::kInOrder;
            if (n < 0)
                return PeerEnd::kReset;
            continue;
        }
        const DWORD now = GetTickCount();
        if (now - start >= timeoutMs)
            return PeerEnd::kUnknown;
        if (!otherReady && other != INVALID_SOCKET && WaitSocketReadable(other, 0) > 0) {
            // Set once, so that the extra second runs from the first time the other socket was
            // ready and is not restarted on later rounds.
            otherReady = true;
            otherAt = now;
        }
        if (otherReady && now - otherAt >= kAfterOther)
            return PeerEnd::kUnknown;
        if (monitor) {
            bool abort = false;
            monitor->ConsumeProgress(0, &abort);
            if (abort || monitor->CheckHeartbeat(heartbeatMs))
                return PeerEnd::kUnknown;
        }
    }
}

// Sends like SendBytes but keeps reading what the peer sends meanwhile into received. Without
// that, two sides that both write before they read could fill each other's buffers and block for
// good.
bool TorvaneSocket::SendBytesCollecting(const void* data, unsigned length, unsigned firstChunkSize,
    unsigned firstChunkCount, unsigned laterChunkSize, DWORD heartbeatMs, LogBase& log, ProgressMonitor* monitor,
    DataBuffer& received)
{
    if (m_socket == INVALID_SOCKET) {
        log.LogError("No socket exists for sending (2a)");
        return false;
    }
    if (firstChunkSize == 0)
        firstChunkSize = 2048;
    if (laterChunkSize == 0)
        laterChunkSize = firstChunkSize;
    // Each send asks not to wait; the socket itself stays in blocking mode.
    m_lastSendError = 0;
    const auto* p = static_cast<const unsigned char*>(data);
    unsigned remaining = data ? length : 0;
    unsigned sends = 0;
    while (remaining > 0) {
        // With firstChunkSize 1000, firstChunkCount 2 and laterChunkSize 2048, 5,000 bytes go out
        // as 1000, 1000, 2048 and 952 when each send is accepted whole.
        unsigned chunk = sends < firstChunkCount ? firstChunkSize : laterChunkSize;
        unsigned piece = remaining < chunk ? remaining : chunk;
        if (monitor && monitor->CheckHeartbeat(heartbeatMs)) {
            log.LogError("Socket SendBytes2 aborted by application. (1)");
            return false;
        }
        // Also ends the send when the peer has closed: DrainAvailable closes the socket then, and
        // the rest could not be delivered.
        if (!DrainAvailable(received, log, monitor)) {
            return false;
        }
        int sent = SendSocketNoWait(m_socket, p, int(piece));
        if (sent < 0) {
            int error = WSAGetLastError();
            m_lastSendError = error;
            if (error == WSAEWOULDBLOCK) {
                DWORD waited = 0;
                bool writable = false;
                while (!writable) {
                    if (!DrainAvailable(received, log, monitor)) {
                                    return false;
                    }
                    // Each short wait that runs out is part of normal waiting here, so its
                    // messages are swallowed and only the final outcome is logged below.
                    LogNull quiet;
                    bool aborted = false;
                    // The wait is cut into slices of 100 ms so that incoming data is read between
                    // them; the peer may not take more until its own data has been read.
                    writable = WaitWritable(heartbeatMs, 100, quiet, monitor, &aborted);
                    if (writable)
                        break;
                    if (aborted) {
                        log.LogError("Socket send aborted by application");
                        return false;
                    }
                    // Counts slices rather than clock time: an idle timeout of 30,000 ms gives up
                    // after 300 slices without room to send.
                    waited += 100;
                    if (waited >= m_idleTimeoutMs) {
                        log.LogError("Socket send idle timeout");
                        return false;
                    }
                }
                continue;
            }
            LogSocketError(error, log);
            log.LogError("Error sending on socket");
            log.LogDataInt("send_size", int(piece));
            Close(log);
            return false;
        }
        // Only accepted sends use up firstChunkCount; a piece refused with would-block is retried
        // without being counted.
        ++sends;
        if (sent == 0) {
            Sleep(10);
            continue;
        }
        if (!CountSent(unsigned(sent), log, monitor))
            return false;
        p += sent;
        remaining -= unsigned(sent);
    }
    return true;
}

// Takes what is waiting on the socket without blocking. True means sending can go on, even if
// nothing was read; false means the peer closed, the receive failed or the size limit was reached.
bool TorvaneSocket::DrainAvailable(DataBuffer& data, LogBase& log, ProgressMonitor*)
{
    if (m_socket == INVALID_SOCKET)
        return false;
    unsigned char piece[2000];
    DWORD lastData = GetTickCount();
    for (;;) {
        if (GetTickCount() - lastData >= 100)
            return true;
        int r = WaitSocketReadable(m_socket, 0);
        if (r == 0)
            return true;
        // A failed wait is folded into the failed receive, so both are handled by the error branch
        // below.
        int n = r > 0 ? ReceiveSocket(m_socket, piece, sizeof piece) : SOCKET_ERROR;
        if (n == 0) {
            Close(log);
            return false;
        }
        if (n < 0) {
            // The socket looked readable but had nothing after all, which counts as drained and
            // not as an error.
            if (WSAGetLastError() == WSAEWOULDBLOCK)
                return true;
            LogReceiveError(log);
            log.LogError("Failed to accumulate data on socket.");
            return false;
        }
        // Checked before appending, so the piece that would pass the limit is dropped and data
        // keeps what it had.
        if (data.GetSize() + unsigned(n) > kMaxBufferedBytes) {
            log.LogError("The peer sent more than the size limit while we were sending.");
            log.LogDataInt("limit", int(kMaxBufferedBytes));
            return false;
        }
        data.Append(piece, unsigned(n));
        NoteReceived(unsigned(n), nullptr);
        lastData = GetTickCount();
    }
}

void TorvaneSocket::NoteReceived(unsigned n, ProgressMonitor* monitor)
{
    if (m_performanceEnabled)
        m_receivePerformance.AddBytes(n, monitor);
}

// Does one receive straight from the socket, after waiting up to the idle timeout. On entry size
// is the room in buffer, on return the bytes received, which may be fewer. It does not look at
// m_receiveBuffer, so callers that need the stream in order go through ReceiveBytes.
bool TorvaneSocket::ReceiveFromSocket(void* buffer, unsigned& size, DWORD heartbeatMs, LogBase& log,
    ProgressMonitor* monitor, bool* timedOut, bool* aborted, bool* error, bool* closed)
{
    ClearFlags(timedOut, aborted, error, closed);
    unsigned wanted = size;
    size = 0;
    // A request for nothing succeeds here; passed on, its zero-byte result would be taken for the
    // peer closing the connection.
    if (wanted == 0)
        return true;
    if (m_socket == INVALID_SOCKET) {
        log.LogError("This socket is not connected");
        if (error)
            *error = true;
        return false;
    }
    if (!WaitReadable(heartbeatMs, m_idleTimeoutMs, monitor, error, aborted, timedOut, log))
        return false;
    // The receive takes a signed int, so a larger request is cut to the greatest int.
    int n = ReceiveSocket(m_socket, buffer, int(wanted > 0x7FFFFFFF ? 0x7FFFFFFF : wanted));
    m_lastReceiveError = n < 0 ? WSAGetLastError() : 0;
    if (n == 0) {
        log.LogError("Connection closed by server.");
        Close(log);
        if (closed)
            *closed = true;
        return false;
    }
    if (n < 0) {
        LogReceiveError(log);
        log.LogError("Failed to receive data on the TCP socket");
        if (error)
            *error = true;
        return false;
    }
    size = unsigned(n);
    NoteReceived(size, monitor);
    // The bytes that came are the caller's; a stop this count hears is the monitor's to keep for
    // the next step.
    if (monitor) {
        bool abort = false;
        monitor->ConsumeProgress(size, &abort);
    }
    return true;
}

bool TorvaneSocket::ReceiveBytes(void* buffer, unsigned& size, DWORD heartbeatMs, LogBase& log,
    ProgressMonitor* monitor, bool* timedOut, bool* aborted, bool* error, bool* closed)
{
    // Bytes a read until a match received beyond its match are handed out before new ones.
    if (m_receiveBuffer.GetLength() && size > 0) {
        ClearFlags(timedOut, aborted, error, closed);
        unsigned n = size < m_receiveBuffer.GetLength() ? size : m_receiveBuffer.GetLength();
        std::memcpy(buffer, m_receiveBuffer.GetData(), n);
        // These bytes were added to the rate and the progress when they came off the socket, so
        // they are not counted again here.
        m_receiveBuffer.Consume(n);
        size = n;
        return true;
    }
    return ReceiveFromSocket(buffer, size, heartbeatMs, log, monitor, timedOut, aborted, error, closed);
}

// Appends the result of a single ReceiveBytes to data, so it may add fewer than maxBytes. The
// request is held between 1 and 1,000,000 bytes, which also bounds the temporary block.
bool TorvaneSocket::ReceiveToBuffer(DataBuffer& data, unsigned maxBytes, DWORD heartbeatMs, LogBase& log,
    ProgressMonitor* monitor, bool* timedOut, bool* aborted, bool* error, bool* closed)
{
    if (maxBytes == 0)
        maxBytes = 1;
    if (maxBytes > 1000000)
        maxBytes = 1000000;
    std::unique_ptr<unsigned char[]> piece(new unsigned char[maxBytes]);
    unsigned size = maxBytes;
    if (!ReceiveBytes(piece.get(), size, heartbeatMs, log, monitor, timedOut, aborted, error, closed) || size == 0)
        return false;
    return data.Append(piece.get(), size);
}

// Copies to output until a receive or a write fails; the peer closing is the usual end. The result
// only says whether at least one piece was written, so a caller tells a close from a timeout or an
// error by the flags of the last receive.
bool TorvaneSocket::ReceiveToOutput(unsigned maxPiece, Output& output, DWORD heartbeatMs, LogBase& log,
    ProgressMonitor* monitor, bool* timedOut, bool* aborted, bool* error, bool* closed)
{
    if (maxPiece == 0)
        maxPiece = 1;
    if (maxPiece > 1000000)
        maxPiece = 1000000;
    std::unique_ptr<unsigned char[]> piece(new unsigned char[maxPiece]);
    bool grew = false;
    for (;;) {
        unsigned size = maxPiece;
        if (!ReceiveBytes(piece.get(), size, heartbeatMs, log, monitor, timedOut, aborted, error, closed)
            || size == 0)
            return grew;
        if (output.Write(piece.get(), 1, size, nullptr) != size)
            return grew;
        grew = true;
    }
}

// Reads byte by byte so that nothing after the terminator is taken from the stream. The terminator
// is kept in data, and on failure data holds what had arrived.
bool TorvaneSocket::ReceiveLine(DataBuffer& data, bool headerBlock, DWORD heartbeatMs, LogBase& log,
    ProgressMonitor* monitor)
{
    unsigned limit = headerBlock ? kMaxHeaderBlockBytes : kMaxLineBytes;
    unsigned lineCount = 0;
    unsigned read = 0;
    for (;;) {
        if (monitor && monitor->AbortCheck(heartbeatMs))
            return false;
        unsigned char c;
        unsigned size = 1;
        bool timedOut, aborted, error, closed;
        if (!ReceiveBytes(&c, size, heartbeatMs, log, monitor, &timedOut, &aborted, &error, &closed) || size != 1)
            return false;
        data.AppendByte(c);
        // Counts every byte, carriage returns and line feeds included. Exactly limit bytes are
        // allowed; the next one fails after it was appended.
        if (++read > limit) {
            log.LogError(headerBlock ? "Header block exceeds the size limit" : "Line exceeds the size limit");
            log.LogDataInt("limit", int(limit));
            return false;
        }
        if (c == '\r') {
            // A line reader takes CR LF as the end; a header block counts only what a line holds
            // besides carriage returns.
            if (!headerBlock)
                lineCount = 0;
            continue;
        }
        if (c == '\n') {
            // For the block "A: 1", CR LF, CR LF, the first LF sees 4 and resets the count, and
            // the second sees 0 and ends the block. For the line "OK", CR LF, the CR already reset
            // the count, so the LF ends it. A bare LF after text does not end a line; it stays in
            // it.
            if (lineCount == 0)
                return true;
            if (headerBlock)
                lineCount = 0;
            continue;
        }
        ++lineCount;
    }
}

bool TorvaneSocket::ReceiveHeaderBlock(DataBuffer& data, DWORD heartbeatMs, LogBase& log, ProgressMonitor* monitor)
{
    return ReceiveLine(data, true, heartbeatMs, log, monitor);
}

bool TorvaneSocket::ReceiveCrlfLine(DataBuffer& data, DWORD heartbeatMs, LogBase& log, ProgressMonitor* monitor)
{
    return ReceiveLine(data, false, heartbeatMs, log, monitor);
}

// Repeats ReceiveBytes until count bytes are in buffer; a count of 0 succeeds at once. received is
// updated after each part, so on failure the caller knows how much of buffer is filled.
bool TorvaneSocket::ReceiveExactly(void* buffer, unsigned count, DWORD heartbeatMs, LogBase& log,
    ProgressMonitor* monitor, unsigned* received)
{
    auto* p = static_cast<unsigned char*>(buffer);
    unsigned got = 0;
    if (received)
        *received = 0;
    while (got < count) {
        if (monitor && monitor->AbortCheck(heartbeatMs))
            return false;
        unsigned size = count - got;
        bool timedOut, aborted, error, closed;
        if (!ReceiveBytes(p + got, size, heartbeatMs, log, monitor, &timedOut, &aborted, &error, &closed)
            || size == 0)
            return false;
        got += size;
        if (received)
            *received = got;
    }
    return true;
}

// Collects the whole count in a block of its own and appends it only when complete, so a receive
// that fails part-way leaves data as it was. A count of 0 or above kMaxCount is refused before
// anything is read.
bool TorvaneSocket::ReceiveCountToBuffer(unsigned count, DataBuffer& data, DWORD heartbeatMs, LogBase& log,
    ProgressMonitor* monitor)
{
    if (count == 0 || count > kMaxCount)
        return false;
    std::vector<unsigned char> block;
    try {
        block.resize(count);
    } catch (...) {
        // The full count is allocated up front, so running out of memory is reported before any
        // byte is taken from the socket.
        return false;
    }
    unsigned got = 0;
    while (got < count) {
        if (got && monitor && monitor->AbortCheck(heartbeatMs))
            return false;
        unsigned piece = count - got < kCountPiece ? count - got : kCountPiece;
        if (!ReceiveExactly(block.data() + got, piece, heartbeatMs, log, monitor, nullptr))
            return false;
        got += piece;
    }
    return data.Append(block.data(), count);
}

// Passes the bytes on piece by piece through one reused block, so memory stays at kCountPiece
// however large the count. Unlike ReceiveCountToBuffer, a failure leaves the earlier pieces in the
// output.
bool TorvaneSocket::ReceiveCountToOutput(unsigned count, Output& output, DWORD heartbeatMs, LogBase& log,
    ProgressMonitor* monitor)
{
    if (count == 0 || count > kMaxCount)
        return false;
    std::vector<unsigned char> block(count < kCountPiece ? count : kCountPiece);
    unsigned got = 0;
    while (got < count) {
        if (got && monitor && monitor->AbortCheck(heartbeatMs))
            return false;
        unsigned piece = count - got < kCountPiece ? count - got : kCountPiece;
        unsigned received = 0;
        bool ok = ReceiveExactly(block.data(), piece, heartbeatMs, log, monitor, &received);
        // Done before ok is looked at, so that the part of a broken piece that did arrive still
        // reaches the output.
        if (received)
            output.Write(block.data(), 1, received, nullptr);
        if (!ok)
            return false;
        got += piece;
    }
    return true;
}

bool TorvaneSocket::ReceiveCount64ToOutput(std::uint64_t count, Output& output, DWORD heartbeatMs, LogBase& log,
    ProgressMonitor* monitor)
{
    if (count <= 0xFFFFFFFFull)
        return ReceiveCountToOutput(unsigned(count), output, heartbeatMs, log, monitor);
    while (count > 0) {
        // Each piece stays below kMaxCount, above which ReceiveCountToOutput refuses. A count of
        // 4,300,000,000 becomes 215 pieces of 20,000,000.
        unsigned piece = count > 20000000 ? 20000000 : unsigned(count);
        if (!ReceiveCountToOutput(piece, output, heartbeatMs, log, monitor))
            return false;
        count -= piece;
    }
    return true;
}

// Searches m_receiveBuffer, adds one receive to it when the match is not there, and searches
// again. Bytes after the match stay in the buffer for the next ReceiveBytes, ReceiveOnce or call
// of this method. An empty or null match fails, with text already cleared.
bool TorvaneSocket::ReceiveUntilMatch(torvane::StringBuffer& text, const char* match, unsigned readSize,
    bool matchAtEnd, DWORD heartbeatMs, LogBase& log, ProgressMonitor* monitor)
{
    text.Clear();
    if (!match || !*match)
        return false;
    unsigned matchLength = unsigned(std::strlen(match));
    std::vector<unsigned char> piece(readSize <= 4000 ? 4000 : readSize);
    for (;;) {
        if (monitor && heartbeatMs && monitor->CheckHeartbeat(heartbeatMs)) {
            log.LogError("socket read-until-match aborted by application callback");
            return false;
        }
        // Searched before any receive, because an earlier call may have left the whole next reply
        // in the buffer, and waiting for more would then run into the timeout.
        if (m_receiveBuffer.ExtractUntilMatch(match, matchLength, matchAtEnd, &text))
            return true;
        if (m_receiveBuffer.GetLength() > kMaxBufferedBytes) {
            log.LogError("Reply exceeds the size limit");
            log.LogDataInt("limit", int(kMaxBufferedBytes));
            return false;
        }
        unsigned size = unsigned(piece.size());
        bool timedOut, aborted, error, closed;
        // Reads from the socket directly: ReceiveBytes would hand back the very bytes just
        // searched, and they would be appended again without anything new being read.
        if (ReceiveFromSocket(piece.data(), size, heartbeatMs, log, monitor, &timedOut, &aborted, &error, &closed)
            && size > 0) {
            if (!m_receiveBuffer.Append(piece.data(), size)) {
                log.LogError("Out of memory for received data");
                return false;
            }
            continue;
        }
        if (timedOut) {
            // What arrived is handed back for the log, but without its terminator it is no reply.
            m_receiveBuffer.TakeAll(text);
            log.LogError("Timed out before the end of the reply arrived");
            return false;
        }
        if (!aborted)
            log.LogError(HasDataReady() ? "Failed to read data from socket" : "Socket is no longer readable");
        return false;
    }
}

// Returns buffered bytes first, else whatever one receive brings after WaitForDataProgress. It
// adds to the receive rate but does not itself report the bytes as progress.
bool TorvaneSocket::ReceiveOnce(void* buffer, unsigned& size, bool* timedOut, bool* closed, LogBase& log,
    ProgressMonitor* monitor)
{
    ClearFlags(timedOut, closed, nullptr, nullptr);
    unsigned wanted = size;
    size = 0;
    if (m_receiveBuffer.GetLength() && wanted) {
        unsigned n = wanted < m_receiveBuffer.GetLength() ? wanted : m_receiveBuffer.GetLength();
        std::memcpy(buffer, m_receiveBuffer.GetData(), n);
        m_receiveBuffer.Consume(n);
        size = n;
        return true;
    }
    bool waitClosed = false;
    if (!WaitForDataProgress(m_idleTimeoutMs, log, monitor, &waitClosed)) {
        // The wait can fail because the connection ended, which is reported as closed; any other
        // failure of the wait is reported as a timeout.
        if (waitClosed || m_socket == INVALID_SOCKET) {
            if (closed)
                *closed = true;
        } else {
            log.LogError("WaitForData timed out.");
            if (timedOut)
                *timedOut = true;
        }
        return false;
    }
    int n = ReceiveSocket(m_socket, buffer, int(wanted));
    m_lastReceiveError = n < 0 ? WSAGetLastError() : 0;
    if (n == 0) {
        log.LogError("The peer has closed the socket (TCP) connection");
        Close(log);
        if (closed)
            *closed = true;
        return false;
    }
    if (n < 0) {
        LogReceiveError(log);
        log.LogError("Failed to receive on the TCP socket");
        return false;
    }
    size = unsigned(n);
    NoteReceived(size, monitor);
    return true;
}

// Gathers data until ReceiveOnce brings no more, by timeout, close or error, and succeeds if
// anything came. timedOut and closed therefore tell how it ended even when the result is true.
bool TorvaneSocket::ReceiveUntilIdle(DataBuffer& data, LogBase& log, ProgressMonitor* monitor, bool* timedOut,
    bool* closed)
{
    std::vector<unsigned char> piece(20000);
    bool any = false;
    for (;;) {
        unsigned size = unsigned(piece.size());
        if (!ReceiveOnce(piece.data(), size, timedOut, closed, log, monitor) || size == 0)
            return any;
        // Passing the limit fails the call although earlier pieces were received; they stay in
        // data, without the piece that was too much.
        if (data.GetSize() + size > kMaxBufferedBytes) {
            log.LogError("Data exceeds the size limit");
            log.LogDataInt("limit", int(kMaxBufferedBytes));
            return false;
        }
        data.Append(piece.data(), size);
        any = true;
    }
}
