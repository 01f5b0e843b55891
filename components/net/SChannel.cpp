/*
 * Runs a TLS client connection over a socket: it connects, directly or through an HTTP proxy,
 * shakes hands, checks the server's certificate and then encrypts and decrypts. Both
 * EstablishChannel and EstablishChannel2 lead to Establish, which has to succeed before data can
 * flow. Sending passes through SendSecure; receiving passes through ReceivePlain, which works on
 * ciphertext held in m_received between m_receivedBegin and m_receivedEnd. ReceiveUntilMatch keeps
 * surplus plain text in m_receiveBuffer for its next call. The monitor and heartbeat of a public
 * call sit in members while it runs, so the inner socket calls can use them.
 */
#include "components/net/SChannel.h"

#include "platform/crypto/CertContext.h"

#include "components/foundation/LogBase.h"
#include "components/foundation/ProgressMonitor.h"
#include "platform/net/SecurityStatus.h"
#include "platform/net/TlsClientSession.h"
#include "platform/net/TlsVerify.h"
#include "platform/base/Clock.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <openssl/bio.h>
#include <openssl/x509.h>

namespace {
// The most handshake bytes held while waiting for a complete message; a server that fills it
// without completing one fails the handshake.
constexpr unsigned kHandshakeBuffer = 65536;
// Up to four records go to the socket in one call (D589).
constexpr unsigned kRecordPiece = unsigned(TlsClientSession::kRecordPlain);
constexpr unsigned kRecordsPerSend = 4;
// Received records wait here to be decrypted; one read takes what the free part holds (D587).
constexpr std::size_t kReceiveBuffer = 256 * 1024;
// Where plain text read for RecvSecure lands before it goes to the caller's buffer.
constexpr unsigned kPlainPiece = 64 * 1024;

// Moves the bytes of a scoped per-call setting back on every path out.
class PerCallScope {
public:
    // The slots are references to the channel's own members, so those must outlive the scope. The
    // destructor sets them to null and zero instead of the values found here: after an inner scope
    // ends, the outer call has no monitor or heartbeat left.
    PerCallScope(ProgressMonitor*& monitorSlot, DWORD& heartbeatSlot, ProgressMonitor* monitor, DWORD heartbeat)
        : m_monitorSlot(monitorSlot)
        , m_heartbeatSlot(heartbeatSlot)
    {
        m_monitorSlot = monitor;
        m_heartbeatSlot = heartbeat;
    }
    ~PerCallScope()
    {
        m_monitorSlot = nullptr;
        m_heartbeatSlot = 0;
    }

private:
    ProgressMonitor*& m_monitorSlot;
    DWORD& m_heartbeatSlot;
};

// A distinguished name in the library's one text form, the one certificates show ("S=", "E=",
// values holding separators in double quotes), so requirements compare against what users see.
std::string NameText(X509_NAME* name)
{
    unsigned char* der = nullptr;
    // With a null output pointer OpenSSL allocates the DER encoding itself, which is why it is
    // released with OPENSSL_free below.
    int size = i2d_X509_NAME(name, &der);
    if (size <= 0)
        return {};
    CERT_NAME_BLOB blob;
    blob.cbData = DWORD(size);
    blob.pbData = der;
    std::string text;
    // The first call measures and the second writes. Both counts include the closing zero byte, so
    // a size of 1 means an empty name, and one character is cut off the written text.
    DWORD needed = CertNameToStrA(X509_ASN_ENCODING, &blob, CERT_X500_NAME_STR, nullptr, 0);
    if (needed > 1) {
        text.resize(needed);
        DWORD written = CertNameToStrA(X509_ASN_ENCODING, &blob, CERT_X500_NAME_STR, text.data(), needed);
        text.resize(written ? written - 1 : 0);
    }
    OPENSSL_free(der);
    return text;
}

std::string CommonName(X509_NAME* name)
{
    // Searching from -1 starts at the first entry, so a name with several common names yields the
    // first of them.
    int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (at < 0)
        return {};
    ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at));
    unsigned char* utf8 = nullptr;
    int n = ASN1_STRING_to_UTF8(&utf8, value);
    std::string text = n > 0 ? std::string(reinterpret_cast<char*>(utf8), std::size_t(n)) : std::string();
    OPENSSL_free(utf8);
    return text;
}

void LogHex(LogBase& log, const char* tag, std::uint32_t value) { log.LogDataHex(tag, value); }
} // namespace

SChannel::SChannel() = default;

SChannel::~SChannel()
{
    ReleaseSession();
    X509_free(m_serverCertificate);
}

void SChannel::SetProtocol(const char* name)
{
    // A null or unknown name ends in the last branch with mask 0, so an earlier choice is cleared
    // rather than kept.
    torvane::StringBuffer s(name ? name : "");
    s.Trim();
    s.ToLower();
    s.CollapseWhitespace();
    if (s.Equals("tls 1.0"))
        m_protocolMask = 0xC0;
    else if (s.Equals("ssl 3.0"))
        m_protocolMask = 0x30;
    else if (s.Equals("ssl 2.0"))
        m_protocolMask = 0x0C;
    else if (s.Equals("pct 1.0"))
        m_protocolMask = 0x03;
    else
        m_protocolMask = 0;
}

// Either pointer null drops the requirement as a whole. The name is trimmed and lower-cased
// because CheckRequirement compares it with lower-case words; the value stays exactly as given
// because it is compared character by character.
void SChannel::SetServerCertRequirement(const char* name, const char* value)
{
    if (!name || !value) {
        m_requirementName.Clear();
        m_requirementValue.Clear();
        return;
    }
    m_requirementName.SetText(name);
    m_requirementName.Trim();
    m_requirementName.ToLower();
    m_requirementValue.SetText(value);
}

void SChannel::GetServerCertRequirement(torvane::StringBuffer& name, torvane::StringBuffer& value) const
{
    name.SetBuffer(m_requirementName);
    value.SetBuffer(m_requirementValue);
}

void SChannel::SetProxy(const char* host, int port)
{
    m_useProxy = host && *host;
    m_proxyHost.SetText(host ? host : "");
    m_proxyPort = port;
}

bool SChannel::IsConnected() const { return m_session && m_socket.IsConnected(); }

void SChannel::ReleaseSession() { m_session.reset(); }

// Asks the live session, so it gives null once ReleaseSession has run; a caller that wants to
// resume later has to fetch it before the channel is shut down.
std::shared_ptr<const TlsResumption> SChannel::GetResumption() const
{
    return m_session ? m_session->Resumption() : nullptr;
}

bool SChannel::IsSessionResumed() const { return m_session && m_session->Resumed(); }

bool SChannel::EstablishChannel(LogBase& log, bool* lookupFailed, DWORD heartbeatMs, ProgressMonitor* monitor,
    const TlsClientCertificate* clientCertificate)
{
    PerCallScope scope(m_callMonitor, m_callHeartbeat, monitor, heartbeatMs);
    return Establish(Entry::Connect, log, lookupFailed, heartbeatMs, monitor, clientCertificate);
}

bool SChannel::ConnectAndEstablish(const char* host, int port, DWORD connectTimeoutMs, DWORD heartbeatMs,
    LogBase& log, bool* lookupFailed, ProgressMonitor* monitor, const TlsClientCertificate* clientCertificate)
{
    SetServerName(host);
    SetPort(port);
    m_socket.SetConnectTimeoutMs(connectTimeoutMs);
    return EstablishChannel(log, lookupFailed, heartbeatMs, monitor, clientCertificate);
}

bool SChannel::EstablishChannel2(TorvaneSocket& socket, DWORD, DWORD heartbeatMs, LogBase& log,
    ProgressMonitor* monitor, const TlsClientCertificate* clientCertificate)
{
    PerCallScope scope(m_callMonitor, m_callHeartbeat, monitor, heartbeatMs);
    // The session belonging to the old socket goes before the other socket is taken in; Establish
    // is then told not to close or connect it.
    ReleaseSession();
    m_socket.TakeOver(socket);
    return Establish(Entry::Existing, log, nullptr, heartbeatMs, monitor, clientCertificate);
}

bool SChannel::Establish(Entry entry, LogBase& log, bool* lookupFailed, DWORD heartbeatMs, ProgressMonitor* monitor,
    const TlsClientCertificate* clientCertificate)
{
    // Results of an earlier attempt are wiped first, so after a failure the caller can't read the
    // old certificate, verdict or fail reason, and undecrypted bytes of the old connection can't
    // reach the new session.
    X509_free(m_serverCertificate);
    m_serverCertificate = nullptr;
    m_verified = false;
    m_failReason = 0;
    if (lookupFailed)
        *lookupFailed = false;
    m_receivedBegin = m_receivedEnd = 0;
    ReleaseSession();
    if (entry == Entry::Connect)
        m_socket.Close(log);

    if (clientCertificate && clientCertificate->Certificate())
        log.LogData("ClientCertDN", clientCertificate->SubjectText().c_str());
    std::string error;
    // Creating the session precedes connecting, so unusable client credentials fail before a new
    // connection is opened.
    m_session = TlsClientSession::Create(m_serverName.GetText(), clientCertificate, error);
    if (!m_session) {
        log.LogData("tlsError", error.c_str());
        log.LogError("Error returned by AcquireCredentialsHandle");
        log.LogError("Error creating credentials");
        m_failReason = kCredentialsFailed;
        return false;
    }
    if (m_resumption && !m_session->OfferResumption(m_resumption))
        log.LogData("tlsResumeError", m_session->LastError().c_str());

    if (entry == Entry::Connect) {
        bool connected = m_useProxy
            ? m_socket.Connect(m_proxyHost.GetText(), m_proxyPort, heartbeatMs, log, lookupFailed, monitor)
            : m_socket.Connect(m_serverName.GetText(), m_port, heartbeatMs, log, lookupFailed, monitor);
        if (!connected) {
            m_failReason = m_socket.GetConnectFailReason();
            ReleaseSession();
            return false;
        }
        // The tunnel must be open before the first handshake byte, because until then the proxy
        // itself reads what is sent.
        if (m_useProxy && !OpenProxyTunnel(log)) {
            m_failReason = kProxyTunnelFailed;
            ReleaseSession();
            return false;
        }
    }

    if (!PerformHandshake(log)) {
        log.LogError(entry == Entry::Existing ? "Error performing handshake." : "Error performing handshake");
        m_failReason = kHandshakeFailed;
        ReleaseSession();
        return false;
    }

    X509* certificate = m_session->PeerCertificate();
    if (!certificate) {
        log.LogError("Error querying remote certificate");
        m_socket.Close(log);
        ReleaseSession();
        m_failReason = kNoServerCertificate;
        return false;
    }

    std::string detail;
    // Without a host name there is nothing to compare the certificate with, so the chain check is
    // skipped and the result counts as a name mismatch, which fails the connection when
    // m_requireVerified is set.
    std::uint32_t status = m_serverName.GetLength() == 0
        ? CERT_E_CN_NO_MATCH
        : VerifyServerCertificateChain(certificate, m_session->PeerChain(), m_serverName.GetText(), &detail);
    const char* dot = entry == Entry::Existing ? "." : "";
    if (status == 0) {
        log.LogInfo(entry == Entry::Existing ? "SSL Server Certificate verified." : "SSL Server Certificate verified");
        m_verified = true;
    } else {
        if (status != CERT_E_UNTRUSTEDROOT && status != CERT_E_UNTRUSTEDTESTROOT) {
            log.LogData("WinVerifyTrustError", CertificateStatusName(status));
            char text[32];
            std::snprintf(text, sizeof text, "Status = 0x%x", unsigned(status));
            log.LogError(text);
        }
        if (!detail.empty())
            log.LogData("certificateError", detail.c_str());
        torvane::StringBuffer notVerified("SSL Server Certificate not verified");
        notVerified.Append(dot);
        log.LogInfo(notVerified.GetText());
        if (m_requireVerified) {
            if (status == CERT_E_CN_NO_MATCH) {
                log.LogError("SSL server certificate does not name the host");
                log.LogData("hostname", m_serverName.GetText());
                m_failReason = kCertificateNameMismatch;
            } else {
                log.LogError("Failed to verify server certificate");
                m_failReason = kCertificateNotVerified;
            }
            m_socket.Close(log);
            ReleaseSession();
            return false;
        }
        log.LogInfo("Server certificate verification is switched off: connecting anyway");
    }

    // The kept certificate has to outlive the session, so it takes its own reference, given back
    // by the next Establish or the destructor.
    X509_up_ref(certificate);
    m_serverCertificate = certificate;
    LogConnectionInfo(log);
    if (m_resumption)
        log.LogInfo(m_session->Resumed() ? "Resumed the earlier TLS session." : "Server did not resume the earlier TLS session.");
    // The requirement is checked whether or not chain verification is enforced, and it fails with
    // the same reason as a name mismatch. The stored certificate is dropped again, so a rejected
    // server leaves none behind.
    if (!CheckRequirement(log)) {
        m_failReason = kCertificateNameMismatch;
        m_socket.Close(log);
        X509_free(m_serverCertificate);
        m_serverCertificate = nullptr;
        ReleaseSession();
        return false;
    }
    log.LogInfo("Secure Channel Established.");
    if (entry == Entry::Connect)
        m_receiveBuffer.Clear();
    return true;
}

bool SChannel::OpenProxyTunnel(LogBase& log)
{
    torvane::StringBuffer request("CONNECT ");
    request.AppendBuffer(m_serverName);
    request.AppendChar(':');
    request.AppendInt(m_port);
    request.Append(" HTTP/1.0\r\nUser-Agent: Torvane\r\n\r\n");
    unsigned length = unsigned(request.GetLength());
    if (!m_socket.SendBytes(request.GetText(), length, length < 8192 ? length : 8192, m_callHeartbeat, log,
            m_callMonitor))
        return false;
    torvane::StringBuffer answer;
    if (!m_socket.ReceiveUntilMatch(answer, "\r\n\r\n", 0, false, m_callHeartbeat, log, m_callMonitor)) {
        log.LogError("Error receiving message from proxy server");
        return false;
    }
    // Only a 2xx status opens the tunnel; a 407 or 502 page is no TLS server.
    const char* text = answer.GetText();
    // In HTTP/1.1 200 the blank is at index 8 and the first status digit at index 9; a 407 has a 4
    // there and is refused.
    bool ok = std::strncmp(text, "HTTP/1.", 7) == 0 && answer.GetLength() > 12 && text[8] == ' ' && text[9] == '2';
    if (!ok) {
        torvane::StringBuffer status(text);
        status.TruncateAtChar('\r');
        log.LogError("Proxy refused the tunnel");
        log.LogData("proxyStatus", status.GetText());
    }
    return ok;
}

// A handshake step may have nothing to say, so an empty token counts as sent.
bool SChannel::SendToken(const std::vector<std::uint8_t>& token, LogBase& log)
{
    if (token.empty())
        return true;
    unsigned length = unsigned(token.size());
    return m_socket.SendBytes(token.data(), length, length < 8192 ? length : 8192, m_callHeartbeat, log, m_callMonitor);
}

bool SChannel::ReadMore(std::vector<std::uint8_t>& input, unsigned maximum, LogBase& log, bool* closed)
{
    std::size_t before = input.size();
    // The vector grows by the full room first so the socket can write straight into it, then
    // shrinks to what came. With 100 bytes held, a maximum of 1,000 and 300 received, it goes to
    // 1,100 and back to 400; a failed read leaves the 100.
    input.resize(before + maximum);
    unsigned size = maximum;
    bool ok = ReadSocket(input.data() + before, size, log, closed);
    input.resize(before + (ok ? size : 0));
    return ok;
}

// size goes in as the room and comes out as the bytes received, zero on failure. With a monitor
// the socket reports time-out, abort and error into the call members; without one a single receive
// runs and just the time-out is recorded. ReceiveInto and ReceiveBytes hand those members on to
// their callers.
bool SChannel::ReadSocket(std::uint8_t* buffer, unsigned& size, LogBase& log, bool* closed)
{
    if (closed)
        *closed = false;
    unsigned maximum = size;
    bool ok;
    if (m_callMonitor) {
        ok = m_socket.ReceiveBytes(buffer, size, m_callHeartbeat, log, m_callMonitor, &m_callTimedOut, &m_callAborted,
            &m_callError, closed);
    } else {
        bool timedOut = false;
        ok = m_socket.ReceiveOnce(buffer, size, &timedOut, closed, log, nullptr);
        m_callTimedOut = timedOut;
    }
    if (!ok || size > maximum)
        size = 0;
    return ok;
}

bool SChannel::PerformHandshake(LogBase& log)
{
    std::vector<std::uint8_t> token;
    std::size_t consumed = 0;
    // The first step has no input and produces the client's opening message, so the one good
    // answer is that more is needed; even SEC_E_OK counts as a failure here.
    SECURITY_STATUS status = m_session->Handshake(nullptr, 0, consumed, token);
    if (status != SEC_I_CONTINUE_NEEDED) {
        LogHex(log, "initialScRet", std::uint32_t(status));
        log.LogError("Error initializing security context");
        return false;
    }
    if (!SendToken(token, log)) {
        log.LogError("Error sending data to server in client handshake");
        return false;
    }
    std::vector<std::uint8_t> input;
    bool readNeeded = true;
    for (;;) {
        if (readNeeded) {
            if (input.size() >= kHandshakeBuffer || !ReadMore(input, kHandshakeBuffer - unsigned(input.size()), log, nullptr)) {
                log.LogError("Error reading data from server in handshake loop");
                return false;
            }
        }
        token.clear();
        status = m_session->Handshake(input.data(), input.size(), consumed, token);
        // The token goes out before the status is judged, so the last client message is sent when
        // the handshake is complete, and a token made along with a failure is sent too.
        if (!SendToken(token, log)) {
            log.LogError("Error sending data to server (2) in handshake loop");
            return false;
        }
        if (status == SEC_E_OK) {
            // Application data that came with the last handshake records waits for the first read.
            std::size_t extra = input.size() - consumed;
            // With 3,000 bytes read and 2,800 consumed, the other 200 are already encrypted
            // records; they become the first content of m_received, where ReceivePlain finds them
            // before it reads the socket.
            if (m_received.size() < std::max(kReceiveBuffer, extra))
                m_received.resize(std::max(kReceiveBuffer, extra));
            if (extra)
                std::memcpy(m_received.data(), input.data() + consumed, extra);
            m_receivedBegin = 0;
            m_receivedEnd = extra;
            return true;
        }
        // Bytes past the consumed part belong to the next message and stay in front for it. An
        // incomplete message, below, keeps the whole input, and the next read appends to it.
        if (status == SEC_I_CONTINUE_NEEDED) {
            input.erase(input.begin(), input.begin() + long(consumed));
            readNeeded = true;
            continue;
        }
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            readNeeded = true;
            continue;
        }
        if (status == SEC_E_ILLEGAL_MESSAGE)
            log.LogError("The message received was unexpected or badly formatted.");
        log.LogData("tlsError", m_session->LastError().c_str());
        LogHex(log, "scRet", std::uint32_t(status));
        log.LogError("Aborting because of fatal error");
        return false;
    }
}

void SChannel::LogConnectionInfo(LogBase& log)
{
    TlsConnectionInfo info = m_session->ConnectionInfo();
    LogContextScope context(log, "ConnectionInfo");
    // The known algorithm numbers by name, others as the number.
    struct Named {
        unsigned id;
        const char* name;
    };
    // An unlisted number is shown in decimal: 0x6602 gives RC2, while 0x660E, which is not in the
    // list, gives 26126.
    auto nameOf = [](unsigned id, std::initializer_list<Named> names) {
        for (const Named& n : names)
            if (n.id == id)
                return std::string(n.name);
        return std::to_string(id);
    };
    log.LogData("protocol",
        nameOf(unsigned(info.protocol), { { 2, "PCT" }, { 8, "SSL2" }, { 0x20, "SSL3" }, { 0x80, "TLS1" } }).c_str());
    log.LogData("protocolName", info.protocolName.c_str());
    log.LogData("cipher",
        nameOf(unsigned(info.cipher), { { 0x6601, "DES" }, { 0x660C, "DES" }, { 0x6602, "RC2" }, { 0x6603, "Triple DES" },
                                          { 0x660A, "RC4" }, { 0x6801, "RC4" } })
            .c_str());
    log.LogData("cipherName", info.cipherName.c_str());
    log.LogDataInt("cipherStrength", int(info.cipherStrength));
    log.LogData("hash", nameOf(unsigned(info.hash), { { 0x8003, "MD5" }, { 0x8004, "SHA" } }).c_str());
    log.LogDataInt("hashStrength", int(info.hashStrength));
    log.LogData("keyExchange",
        nameOf(unsigned(info.keyExchange),
            { { 0x2400, "RSA" }, { 0xA400, "RSA" }, { 0xAA02, "DH Ephemeral" }, { 0xAA04, "KEA" } })
            .c_str());
    log.LogDataInt("keyExchangeStrength", int(info.keyExchangeStrength));
}

// True means go on: that holds when no requirement is set, when the name is none of the four known
// ones and when the values are equal. The comparison is exact, including case. A certificate
// without the wanted common name gives an empty value, which can't equal the requirement because
// an empty one has returned earlier.
bool SChannel::CheckRequirement(LogBase& log)
{
    if (m_requirementName.GetLength() == 0 || m_requirementValue.GetLength() == 0 || !m_serverCertificate)
        return true;
    std::string value;
    if (m_requirementName.Equals("issuerdn"))
        value = NameText(X509_get_issuer_name(m_serverCertificate));
    else if (m_requirementName.Equals("issuercn"))
        value = CommonName(X509_get_issuer_name(m_serverCertificate));
    else if (m_requirementName.Equals("subjectdn"))
        value = NameText(X509_get_subject_name(m_serverCertificate));
    else if (m_requirementName.Equals("subjectcn"))
        value = CommonName(X509_get_subject_name(m_serverCertificate));
    else
        return true;
    if (value == m_requirementValue.GetText())
        return true;
    log.LogError("SSL server certificate fails to match requirement");
    log.LogData("requireName", m_requirementName.GetText());
    log.LogData("requireValue", m_requirementValue.GetText());
    log.LogData("certValue", value.c_str());
    return false;
}

bool SChannel::SendSecure(const unsigned char* data, unsigned length, LogBase& log)
{
    if (!m_session) {
        log.LogError("(SendSecure) Cannot send data, not connected.");
        return false;
    }
    std::vector<std::uint8_t> records;
    if (m_session->Encrypt(data, length, records) != SEC_E_OK) {
        log.LogData("tlsError", m_session->LastError().c_str());
        log.LogError("Failed to encrypt secure send request");
        return false;
    }
    // The records go out in one call as far as the socket takes them; progress still counts 8,192-byte steps.
    unsigned total = unsigned(records.size());
    // HandedSoFar is a running total, so the bytes of this send are the difference between the
    // readings before and after.
    const std::uint64_t handedBefore = m_socket.HandedSoFar();
    const bool sent = m_socket.SendBytes(records.data(), total, total, m_callHeartbeat, log, m_callMonitor, 8192);
    // Each record handed whole counts its plain bytes, also when the send stopped or failed after
    // it: the server can decrypt it. Encrypt cut the run into records of kRecordPiece in order; a
    // record drained before them is counted as one of them, which errs high, never low.
    const std::uint64_t handed = m_socket.HandedSoFar() - handedBefore;
    std::size_t at = 0;
    unsigned plainCounted = 0;
    while (at + 5 <= records.size() && plainCounted < length) {
        // A TLS record starts with 5 header bytes, the last two holding the body length, high byte
        // first. At offset 0, bytes 0x40 and 0x11 give 16,401, so the record ends at 16,406; with
        // 16,000 bytes handed it is not counted.
        const std::size_t end = at + 5 + (std::size_t(records[at + 3]) << 8 | records[at + 4]);
        if (end > handed)
            break;
        const unsigned plain = length - plainCounted < kRecordPiece ? length - plainCounted : kRecordPiece;
        plainCounted += plain;
        m_plainSent += plain;
        // An entry pairs the stream position where a record ends with the plain bytes sent up to
        // there. PlainSentSoFar relies on both numbers rising from front to back.
        m_recordEnds.emplace_back(handedBefore + end, m_plainSent);
        at = end;
    }
    // A long transfer keeps only the records that may still be on their way.
    if (m_recordEnds.size() > 256)
        PlainSentSoFar();
    if (!sent) {
        log.LogError("Failed to send secure");
        return false;
    }
    return true;
}

void SChannel::MarkSent()
{
    m_socket.MarkSent();
    m_recordEnds.clear();
    m_plainSent = m_plainLeft = 0;
}

// Turns the socket's count of encrypted bytes into plain bytes. With records ending at 1,000 and
// 2,000 that close 900 and 1,800 plain bytes, a socket count of 1,500 removes the first entry and
// returns 900. The total stays in m_plainLeft, so removed entries keep counting.
std::uint64_t SChannel::PlainSentSoFar()
{
    const std::uint64_t left = m_socket.SentSoFar();
    while (!m_recordEnds.empty() && m_recordEnds.front().first <= left) {
        m_plainLeft = m_recordEnds.front().second;
        m_recordEnds.pop_front();
    }
    return m_plainLeft;
}

// A long run is encrypted and sent group by group, so the memory for records stays small whatever
// the length. On failure the groups before it have already gone out, and a length of zero succeeds
// without sending.
bool SChannel::SendBytes(const void* data, unsigned length, DWORD heartbeatMs, DWORD, LogBase& log,
    ProgressMonitor* monitor)
{
    PerCallScope scope(m_callMonitor, m_callHeartbeat, monitor, heartbeatMs);
    const auto* p = static_cast<const unsigned char*>(data);
    while (length > 0) {
        // Encrypt cuts the run into records of kRecordPiece; their headers say where each ends.
        unsigned piece = length < kRecordsPerSend * kRecordPiece ? length : kRecordsPerSend * kRecordPiece;
        if (!SendSecure(p, piece, log))
            return false;
        p += piece;
        length -= piece;
    }
    return true;
}

bool SChannel::RecvSecure(DataBuffer& out, bool& sessionEnded, LogBase& log, bool& peerClosed)
{
    out.Empty();
    if (!out.EnsureCapacity(kPlainPiece)) {
        sessionEnded = peerClosed = false;
        log.LogError("Out of memory for received data");
        return false;
    }
    unsigned size = out.GetCapacity();
    bool ok = ReceivePlain(out.GetData(), size, sessionEnded, log, peerClosed);
    out.SetSize(size);
    return ok;
}

// size goes in as the room and comes out as the number of plain bytes. True comes with data or
// with sessionEnded, which may be set without data. The loop reads on until a decryption yields
// something for the caller, so records without text don't surface as empty reads.
bool SChannel::ReceivePlain(std::uint8_t* buffer, unsigned& size, bool& sessionEnded, LogBase& log, bool& peerClosed)
{
    const unsigned room = size;
    size = 0;
    sessionEnded = false;
    peerClosed = false;
    if (!m_session) {
        log.LogError("(RecvSecure) Cannot send data, not connected.");
        return false;
    }
    if (m_received.size() < kReceiveBuffer)
        m_received.resize(kReceiveBuffer);
    // Held ciphertext or already decrypted text is served first; reading the socket then could
    // wait for a server that has nothing more to send.
    bool readNeeded = m_receivedBegin == m_receivedEnd && m_session->PendingPlain() == 0;
    for (;;) {
        if (readNeeded) {
            // Only the start of a record is left: it moves to the front, and the read takes the rest.
            if (m_receivedBegin > 0) {
                std::memmove(m_received.data(), m_received.data() + m_receivedBegin, m_receivedEnd - m_receivedBegin);
                m_receivedEnd -= m_receivedBegin;
                m_receivedBegin = 0;
            }
            unsigned got = unsigned(m_received.size() - m_receivedEnd);
            bool closed = false;
            if (!ReadSocket(m_received.data() + m_receivedEnd, got, log, &closed)) {
                peerClosed = closed;
                log.LogError("Failed to read SChannel response (3)");
                return false;
            }
            if (got == 0) {
                log.LogError("Failed to read SChannel response (4)");
                return false;
            }
            m_receivedEnd += got;
        }
        std::vector<std::uint8_t> toSend;
        std::size_t consumed = 0, written = 0;
        SECURITY_STATUS status = m_session->DecryptInto(m_received.data() + m_receivedBegin,
            m_receivedEnd - m_receivedBegin, consumed, buffer + size, room - size, written, toSend);
        if (!toSend.empty())
            SendToken(toSend, log);
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            readNeeded = true;
            continue;
        }
        size += unsigned(written);
        m_receivedBegin += consumed;
        if (m_receivedBegin == m_receivedEnd)
            m_receivedBegin = m_receivedEnd = 0;
        if (status == SEC_I_CONTEXT_EXPIRED) {
            log.LogInfo("End of session has been signalled.");
            sessionEnded = true;
            // ShutdownChannel releases m_session and clears the call's monitor and heartbeat, so
            // nothing may use them between here and the return.
            if (m_answerCloseNotify)
                ShutdownChannel(0, 0, log, nullptr);
            return true;
        }
        if (status != SEC_E_OK) {
            log.LogData("tlsError", m_session->LastError().c_str());
            LogHex(log, "SysErrorCode", std::uint32_t(status));
            log.LogError("Error in DecryptMessage (2)");
            return false;
        }
        if (size > 0)
            return true;
        // Records without application data (TLS 1.3 session tickets, key updates): the data the
        // caller waits for is still to come.
        readNeeded = true;
    }
}

// Decrypts what is still arriving so that the session can take in its tickets. Application data
// among it is thrown away, so call it when no more of the reply is wanted. Messages go to a null
// log, and a failure simply ends the taking.
void SChannel::TakeInUnread(DWORD waitMs)
{
    if (!m_session || !m_socket.IsConnected())
        return;
    LogNull quiet;
    if (m_received.size() < kReceiveBuffer)
        m_received.resize(kReceiveBuffer);
    std::vector<std::uint8_t> dropped(16384);
    // A TLS 1.3 server sends its tickets right after the handshake, all at once: OpenSSL's two after
    // a full handshake, one after a resumption. Until that many came they are waited for; then
    // only what has arrived is taken.
    const int expected = !m_session->IsTls13() ? 0 : (m_session->Resumed() ? 1 : 2);
    const DWORD start = GetTickCount();
    for (;;) {
        std::size_t consumed = 0, written = 0;
        std::vector<std::uint8_t> toSend;
        SECURITY_STATUS status = m_session->DecryptInto(m_received.data() + m_receivedBegin,
            m_receivedEnd - m_receivedBegin, consumed, dropped.data(), dropped.size(), written, toSend);
        if (!toSend.empty())
            SendToken(toSend, quiet);
        // Records are worked off until a partial one or nothing is left. The test for no progress
        // prevents an endless loop when a successful call neither consumes nor writes.
        if (status != SEC_E_INCOMPLETE_MESSAGE) {
            m_receivedBegin += consumed;
            // The peer's close-notify or a failure: nothing more is taken in.
            if (status != SEC_E_OK || (consumed == 0 && written == 0))
                return;
            continue;
        }
        if (m_receivedBegin > 0) {
            std::memmove(m_received.data(), m_received.data() + m_receivedBegin, m_receivedEnd - m_receivedBegin);
            m_receivedEnd -= m_receivedBegin;
            m_receivedBegin = 0;
        }
        // Tickets still to come, or the rest of a record begun, are waited for up to waitMs in all.
        if (!m_socket.HasDataReady()) {
            bool waitFor = m_receivedEnd > 0 || m_session->TicketsTaken() < expected;
            // waitMs covers all waits together: with 500 allowed and 200 spent, the next wait gets
            // 300. The unsigned difference stays right when the tick counter wraps.
            DWORD spent = GetTickCount() - start;
            if (!waitFor || spent >= waitMs || !m_socket.WaitForData(waitMs - spent, nullptr, nullptr, quiet))
                return;
        }
        unsigned got = unsigned(m_received.size() - m_receivedEnd);
        bool timedOut = false, closed = false;
        if (!m_socket.ReceiveOnce(m_received.data() + m_receivedEnd, got, &timedOut, &closed, quiet, nullptr)
            || got == 0)
            return;
        m_receivedEnd += got;
    }
}

// Input can wait at several stages: encrypted in m_received, decrypted inside the session, as
// surplus of ReceiveUntilMatch, or in the socket's own buffer. Checking one alone would miss the
// others.
bool SChannel::HasUnreadInput() const
{
    return m_receivedBegin != m_receivedEnd || (m_session && m_session->PendingPlain() != 0)
        || m_receiveBuffer.GetLength() != 0 || m_socket.HasBufferedInput();
}

// Decrypts straight into the caller's memory, where ReceiveBytes goes through a DataBuffer. size
// must hold the room on entry and holds the byte count afterwards. The call flags are cleared
// first, so old ones can't leak in, and are copied out where the caller passed a pointer.
bool SChannel::ReceiveInto(void* buffer, unsigned& size, DWORD heartbeatMs, LogBase& log, ProgressMonitor* monitor,
    bool* timedOut, bool* aborted, bool* error, bool* sessionEnded, bool* peerClosed)
{
    PerCallScope scope(m_callMonitor, m_callHeartbeat, monitor, heartbeatMs);
    m_callTimedOut = m_callAborted = m_callError = false;
    bool ended = false, closed = false;
    bool ok = ReceivePlain(static_cast<std::uint8_t*>(buffer), size, ended, log, closed);
    if (timedOut)
        *timedOut = m_callTimedOut;
    if (aborted)
        *aborted = m_callAborted;
    if (error)
        *error = m_callError;
    if (sessionEnded)
        *sessionEnded = ended;
    if (peerClosed)
        *peerClosed = closed;
    m_callTimedOut = m_callAborted = m_callError = false;
    return ok;
}

bool SChannel::ReceiveBytes(DataBuffer& out, DWORD heartbeatMs, DWORD, LogBase& log, ProgressMonitor* monitor,
    bool* timedOut, bool* aborted, bool* error, bool* sessionEnded, bool* peerClosed)
{
    PerCallScope scope(m_callMonitor, m_callHeartbeat, monitor, heartbeatMs);
    m_callTimedOut = m_callAborted = m_callError = false;
    bool ended = false, closed = false;
    bool ok = RecvSecure(out, ended, log, closed);
    if (timedOut)
        *timedOut = m_callTimedOut;
    if (aborted)
        *aborted = m_callAborted;
    if (error)
        *error = m_callError;
    if (sessionEnded)
        *sessionEnded = ended;
    if (peerClosed)
        *peerClosed = closed;
    m_callTimedOut = m_callAborted = m_callError = false;
    return ok;
}

bool SChannel::ReceiveUntilMatch(torvane::StringBuffer& text, const char* match, bool matchAtEnd, DWORD heartbeatMs,
    DWORD timeoutMs, LogBase& log, ProgressMonitor* monitor, bool* sessionEnded)
{
    text.Clear();
    if (sessionEnded)
        *sessionEnded = false;
    if (!match || !*match)
        return false;
    unsigned matchLength = unsigned(std::strlen(match));
    for (;;) {
        if (monitor && monitor->AbortCheck(heartbeatMs))
            return false;
        // The buffer is searched before another read, since one read can bring several replies.
        // With +OK, a line end and +OK 2 held, a line-end match returns the first line with its
        // end and leaves +OK 2 for the next call.
        if (m_receiveBuffer.ExtractUntilMatch(match, matchLength, matchAtEnd, &text))
            return true;
        // Tested after the search, so a reply over the limit still succeeds when its match has
        // arrived.
        if (m_receiveBuffer.GetLength() > TorvaneSocket::kMaxBufferedBytes) {
            log.LogError("Reply exceeds the size limit");
            log.LogDataInt("limit", int(TorvaneSocket::kMaxBufferedBytes));
            return false;
        }
        DataBuffer piece;
        bool ended = false, closed = false, timedOut = false, aborted = false, error = false;
        bool ok = ReceiveBytes(piece, heartbeatMs, timeoutMs, log, monitor, &timedOut, &aborted, &error, &ended,
            &closed);
        if (ended && sessionEnded)
            *sessionEnded = true;
        if (closed) {
            // What came before the close is the answer.
            m_receiveBuffer.Append(piece.GetData(), piece.GetSize());
            // True here does not mean that the match was found, just that at least one byte was
            // left over.
            m_receiveBuffer.TakeAll(text);
            return text.GetLength() > 0;
        }
        if (piece.GetSize() > 0) {
            if (monitor) {
                bool abort = false;
                monitor->ConsumeProgress(piece.GetSize(), &abort);
                if (abort) {
                    log.LogError("Socket read aborted by application");
                    return false;
                }
            }
            m_receiveBuffer.Append(piece.GetData(), piece.GetSize());
            continue;
        }
        // No bytes came and the read failed or the session ended: the caller gets the unmatched
        // rest in text together with false.
        if (!ok || ended) {
            m_receiveBuffer.TakeAll(text);
            return false;
        }
    }
}

// Sends the close-notify and releases the session, but on success leaves the socket open for the
// caller. On failure, or with no session, the socket is closed as well.
bool SChannel::ShutdownChannel(DWORD heartbeatMs, DWORD, LogBase& log, ProgressMonitor* monitor)
{
    if (!m_session) {
        log.LogError("Cannot shutdown channel, no context exists");
        m_socket.Close(log);
        return false;
    }
    PerCallScope scope(m_callMonitor, m_callHeartbeat, monitor, heartbeatMs);
    log.LogInfo("Shutting down SChannel");
    std::vector<std::uint8_t> token;
    if (m_session->Shutdown(token) != SEC_E_OK) {
        log.LogError("Error returned by InitializeSecurityContext");
        ReleaseSession();
        m_socket.Close(log);
        return false;
    }
    if (!SendToken(token, log)) {
        log.LogError("Error sending close notify");
        ReleaseSession();
        m_socket.Close(log);
        return false;
    }
    ReleaseSession();
    log.LogInfo("Secure Channel Shutdown.");
    return true;
}
