/*
 * Runs the client half of a TLS connection without touching a socket: a call takes received bytes,
 * lets OpenSSL work on them and hands back records to send or plain text. Feed shows only whole
 * records to a custom BIO; what OpenSSL writes lands in the BIO's sink, normally m_outgoing, which
 * Drain passes to the caller, while Encrypt aims the sink at the caller's vector. Since m_io holds
 * borrowed pointers, calls on one session must not overlap. The order is Create, perhaps
 * OfferResumption, Handshake until SEC_E_OK, then Encrypt and Decrypt, with Shutdown last.
 */
#include "platform/net/TlsClientSession.h"

#include "platform/net/Sockets.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {
// The longest body a record header may announce, 18432 bytes: TLS 1.2's limit for an encrypted
// record. TLS 1.3 allows less, so one bound serves both.
constexpr std::size_t kMaxRecordBody = 16384 + 2048;

// The session's one BIO, for both directions: a read takes from the input span the current call
// handed in, a write appends to the current sink. Memory BIOs cost a copy each way (D587).
int IoRead(BIO* bio, char* out, int want)
{
    auto* io = static_cast<TlsClientSession::Io*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    // An empty span means "no more for now", not the end of the stream. The retry flag makes
    // SSL_get_error report SSL_ERROR_WANT_READ, on which Handshake and DecryptInto rely to stop
    // without an error.
    if (!io || io->left == 0 || want <= 0) {
        BIO_set_retry_read(bio);
        return -1;
    }
    std::size_t n = std::min(io->left, std::size_t(want));
    std::memcpy(out, io->input, n);
    io->input += n;
    io->left -= n;
    return int(n);
}

// Takes the whole write at once, as the sink is a growing vector; OpenSSL therefore never has to
// retry a partly written record.
int IoWrite(BIO* bio, const char* data, int n)
{
    auto* io = static_cast<TlsClientSession::Io*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    if (!io || !io->sink || n < 0)
        return -1;
    // As bytes, so the copy is one memcpy rather than a loop converting char by char.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    io->sink->insert(io->sink->end(), bytes, bytes + n);
    return n;
}

long IoControl(BIO* bio, int command, long, void*)
{
    auto* io = static_cast<TlsClientSession::Io*>(BIO_get_data(bio));
    switch (command) {
    case BIO_CTRL_PENDING:
        return io ? long(io->left) : 0;
    // OpenSSL flushes the BIO after writing handshake messages and takes a result of 0 or less as
    // a failure, so this must be 1 although nothing is buffered here.
    case BIO_CTRL_FLUSH:
    case BIO_CTRL_DUP:
        return 1;
    default:
        return 0;  // never at its end: more records may come
    }
}

int IoCreate(BIO* bio)
{
    // A BIO not marked as initialised is refused by BIO_read and BIO_write before they reach the
    // callbacks.
    BIO_set_init(bio, 1);
    return 1;
}

const BIO_METHOD* IoMethod()
{
    // Built once, on first use, and shared by the sessions; the static's initialisation is
    // thread-safe. If BIO_meth_new fails, the null stays for good and Create reports an error.
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "vornalt TLS records");
        if (m) {
            BIO_meth_set_read(m, IoRead);
            BIO_meth_set_write(m, IoWrite);
            BIO_meth_set_ctrl(m, IoControl);
            BIO_meth_set_create(m, IoCreate);
        }
        return m;
    }();
    return method;
}

// Counts the server's TLS 1.3 session tickets as OpenSSL reads them (handshake message 4).
void NoteMessage(int written, int version, int contentType, const void* bytes, std::size_t n, SSL*, void* counter)
{
    // Only received messages count (written is 0 for those), and the first byte of a handshake
    // message is its type.
    if (!written && version == TLS1_3_VERSION && contentType == SSL3_RT_HANDSHAKE && n > 0
        && static_cast<const std::uint8_t*>(bytes)[0] == SSL3_MT_NEWSESSION_TICKET)
        ++*static_cast<int*>(counter);
}

// Empties the thread's error queue, oldest entry first, joined by "; ". Gives an empty string when
// nothing is queued.
std::string TakeOpenSslErrors()
{
    std::string text;
    unsigned long e;
    char buffer[256];
    while ((e = ERR_get_error()) != 0) {
        ERR_error_string_n(e, buffer, sizeof buffer);
        if (!text.empty())
            text += "; ";
        text += buffer;
    }
    return text;
}
} // namespace

TlsClientCertificate::~TlsClientCertificate()
{
    X509_free(m_certificate);
    EVP_PKEY_free(m_key);
}

bool TlsClientCertificate::LoadPemFiles(const std::string& certificatePath, const std::string& keyPath,
    std::string* error)
{
    // The old pair goes first, so a failed reload leaves nothing held. The pointers must be
    // nulled, or the destructor would free them a second time.
    X509_free(m_certificate);
    EVP_PKEY_free(m_key);
    m_certificate = nullptr;
    m_key = nullptr;
    FILE* f = std::fopen(certificatePath.c_str(), "rb");
    X509* certificate = f ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
    if (f)
        std::fclose(f);
    f = std::fopen(keyPath.c_str(), "rb");
    EVP_PKEY* key = f ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
    if (f)
        std::fclose(f);
    // The pair check runs only when both were read. On failure one of the two may still be null,
    // which the free functions accept.
    if (!certificate || !key || X509_check_private_key(certificate, key) != 1) {
        if (error)
            *error = "client certificate or key unreadable or not a pair: " + TakeOpenSslErrors();
        X509_free(certificate);
        EVP_PKEY_free(key);
        return false;
    }
    m_certificate = certificate;
    m_key = key;
    return true;
}

std::string TlsClientCertificate::SubjectText() const
{
    if (!m_certificate)
        return {};
    // Given no buffer, OpenSSL allocates the line itself, and it has to go back through
    // OPENSSL_free.
    char* line = X509_NAME_oneline(X509_get_subject_name(m_certificate), nullptr, 0);
    std::string text = line ? line : "";
    OPENSSL_free(line);
    return text;
}

std::unique_ptr<TlsClientSession> TlsClientSession::Create(const std::string& serverName,
    const TlsClientCertificate* certificate, std::string& error)
{
    // Held from the start, so each early return below also releases whatever OpenSSL objects were
    // made by then.
    std::unique_ptr<TlsClientSession> session(new TlsClientSession());
    ERR_clear_error();
    session->m_context = SSL_CTX_new(TLS_client_method());
    if (!session->m_context) {
        error = "SSL_CTX_new: " + TakeOpenSslErrors();
        return nullptr;
    }
    SSL_CTX* ctx = session->m_context;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION);
    // The certificate is checked by the caller against its own trust rules.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION);
    if (certificate && certificate->Certificate()) {
        // The context takes its own references to both, so the TlsClientCertificate need not
        // outlive the session.
        if (SSL_CTX_use_certificate(ctx, certificate->Certificate()) != 1
            || SSL_CTX_use_PrivateKey(ctx, certificate->PrivateKey()) != 1) {
            error = "client certificate: " + TakeOpenSslErrors();
            return nullptr;
        }
    }
    session->m_ssl = SSL_new(ctx);
    const BIO_METHOD* method = IoMethod();
    BIO* io = method ? BIO_new(method) : nullptr;
    if (!session->m_ssl || !io) {
        error = "SSL_new: " + TakeOpenSslErrors();
        // Until SSL_set_bio takes it over the BIO belongs to this function, so it is freed here;
        // after that SSL_free does it.
        BIO_free(io);
        return nullptr;
    }
    session->m_io.sink = &session->m_outgoing;
    // The BIO keeps a plain pointer into the session object. Moving the unique_ptr leaves the
    // object where it is, so the pointer stays good.
    BIO_set_data(io, &session->m_io);
    SSL_set_bio(session->m_ssl, io, io);  // one reference, taken by the session for both directions
    SSL_set_msg_callback(session->m_ssl, NoteMessage);
    SSL_set_msg_callback_arg(session->m_ssl, &session->m_tickets);
    SSL_set_connect_state(session->m_ssl);
    // SNI carries host names only. The parsed address is not used; parsing just tells whether the
    // name is a literal.
    NetAddress literal;
    if (!serverName.empty() && !NetAddress::ParseLiteral(serverName.c_str(), literal))
        SSL_set_tlsext_host_name(session->m_ssl, serverName.c_str());
    return session;
}

TlsResumption::~TlsResumption() { SSL_SESSION_free(m_session); }

bool TlsClientSession::OfferResumption(const std::shared_ptr<const TlsResumption>& resumption)
{
    if (!resumption || !resumption->Session())
        return false;
    ERR_clear_error();
    // A copy of its own: a connection that ends without its close-notify marks the session it
    // holds as not resumable, which must not reach the connection it came from (nor the next one
    // that resumes it).
    SSL_SESSION* copy = SSL_SESSION_dup(resumption->Session());
    const bool offered = copy && SSL_set_session(m_ssl, copy) == 1;
    // SSL_set_session took its own reference, so this one is dropped whether or not the offer
    // succeeded.
    SSL_SESSION_free(copy);
    if (!offered) {
        NoteError("cannot offer the earlier TLS session");
        return false;
    }
    m_offered = resumption; // keeps the session alive through the handshake
    return true;
}

std::shared_ptr<const TlsResumption> TlsClientSession::Resumption() const
{
    // This call adds a reference, which must either be freed here or pass to the TlsResumption,
    // whose destructor frees it.
    SSL_SESSION* session = SSL_get1_session(m_ssl);
    if (!session)
        return nullptr;
    if (SSL_SESSION_is_resumable(session) != 1) {
        SSL_SESSION_free(session);
        return nullptr;
    }
    return std::make_shared<const TlsResumption>(session);
}

bool TlsClientSession::Resumed() const { return SSL_session_reused(m_ssl) == 1; }

TlsClientSession::~TlsClientSession()
{
    // m_io and m_outgoing are destroyed only after this body, so the BIO still points at living
    // data while OpenSSL tears down.
    SSL_free(m_ssl); // frees the BIO
    SSL_CTX_free(m_context);
}

// Hops from header to header: one byte of type, two of version, two of length (high byte first).
// With n = 155, a 100-byte body ends at 105; if the next header announces 200, only 45 bytes
// follow it, so the result is 105. A bad header gives -1 even when whole records precede it.
long TlsClientSession::CompleteRecordBytes(const std::uint8_t* input, std::size_t n)
{
    std::size_t at = 0;
    while (n - at >= 5) {
        std::uint8_t type = input[at];
        if (type < 20 || type > 24 || input[at + 1] != 3)
            return -1;
        std::size_t length = (std::size_t(input[at + 3]) << 8) | input[at + 4];
        if (length > kMaxRecordBody)
            return -1;
        // Subtracting is sound because the loop condition guarantees five bytes after at.
        if (n - at - 5 < length)
            break;
        at += 5 + length;
    }
    return long(at);
}

// Lends the input's whole records to the BIO. No input, or not one whole record, succeeds with fed
// = 0. The span is the caller's memory, so each user sets m_io.left back to 0 before returning.
bool TlsClientSession::Feed(const std::uint8_t* input, std::size_t n, std::size_t& fed)
{
    fed = 0;
    long whole = input && n ? CompleteRecordBytes(input, n) : 0;
    if (whole < 0) {
        m_lastError = "received bytes are not TLS records";
        return false;
    }
    // OpenSSL reads the records where they lie, until the call ends.
    m_io.input = input;
    m_io.left = std::size_t(whole);
    fed = std::size_t(whole);
    return true;
}

void TlsClientSession::Drain(TlsBytes& out)
{
    if (m_outgoing.empty())
        return;
    // Swapping hands the bytes over without a copy, and m_outgoing gets the caller's empty buffer
    // in exchange. Otherwise they go after what the caller already has, keeping the records in
    // order.
    if (out.empty())
        out.swap(m_outgoing);
    else {
        // Not insert(): GCC 14 takes its range copy for an overflow (-Wstringop-overflow).
        out.reserve(out.size() + m_outgoing.size());
        std::copy(m_outgoing.begin(), m_outgoing.end(), std::back_inserter(out));
    }
    m_outgoing.clear();
}

// Replaces the last error and empties OpenSSL's queue. Call it after SSL_get_error, which looks at
// that queue; the ERR_clear_error before each operation keeps older entries out of both.
void TlsClientSession::NoteError(const char* what)
{
    m_lastError = what;
    std::string details = TakeOpenSslErrors();
    if (!details.empty())
        m_lastError += ": " + details;
}

SECURITY_STATUS TlsClientSession::Handshake(const std::uint8_t* input, std::size_t n, std::size_t& consumed,
    TlsBytes& toSend)
{
    consumed = 0;
    std::size_t fed = 0;
    if (!Feed(input, n, fed))
        return SEC_E_ILLEGAL_MESSAGE;
    // Bytes without a whole record wait for more, while no bytes at all go on, as the first step
    // needs to produce the client hello.
    if (n > 0 && fed == 0)
        return SEC_E_INCOMPLETE_MESSAGE;
    ERR_clear_error();
    int r = SSL_do_handshake(m_ssl);
    // Drained before the result is looked at, so an alert written by a failing handshake reaches
    // the caller too.
    Drain(toSend);
    // Whatever the handshake did not read is the start of application data: hand it back.
    std::size_t left = m_io.left;
    // The span ends with this call: with left at 0, IoRead returns before it touches the old
    // pointer.
    m_io.left = 0;
    if (r == 1) {
        // For example, with 300 bytes fed and 100 unread, consumed is 200 and the caller passes
        // the last 100 to Decrypt.
        consumed = fed - left;
        return SEC_E_OK;
    }
    int error = SSL_get_error(m_ssl, r);
    if (error == SSL_ERROR_WANT_READ) {
        consumed = fed - left;
        return SEC_I_CONTINUE_NEEDED;
    }
    consumed = fed;
    NoteError("TLS handshake failed");
    return SEC_E_ILLEGAL_MESSAGE;
}

SECURITY_STATUS TlsClientSession::Encrypt(const std::uint8_t* data, std::size_t n, TlsBytes& records)
{
    ERR_clear_error();
    // Records already waiting were numbered before the ones made here. The peer checks that
    // sequence, so they must go out first.
    Drain(records);
    // The records are written straight into the caller's bytes; room for a header and tag each.
    records.reserve(records.size() + n + (n / kRecordPlain + 1) * 64);
    m_io.sink = &records;
    std::size_t done = 0;
    SECURITY_STATUS status = SEC_E_OK;
    while (done < n) {
        // 40000 bytes become pieces of 16000, 16000 and 8000; the reserve above allowed (2 + 1) *
        // 64 = 192 bytes of overhead for them.
        std::size_t piece = n - done > kRecordPlain ? kRecordPlain : n - done;
        int r = SSL_write(m_ssl, data + done, int(piece));
        if (r <= 0) {
            NoteError("TLS encryption failed");
            status = SEC_E_INTERNAL_ERROR;
            break;
        }
        done += std::size_t(r);
    }
    // Reached after a failure as well: a sink left on the caller's vector would dangle, and later
    // alerts or handshake records would go there.
    m_io.sink = &m_outgoing;
    return status;
}

SECURITY_STATUS TlsClientSession::Decrypt(const std::uint8_t* input, std::size_t n, std::size_t& consumed,
    TlsBytes& plain, TlsBytes& toSend)
{
    // A record's plain text is never longer than the record: the whole input bounds it.
    std::size_t before = plain.size();
    // Text waiting from an earlier DecryptInto comes out first and is not part of n, hence the
    // extra room. With 10 bytes held, n = 1000 and 200 pending, the vector grows to 1210; if 500
    // are written, it is cut to 510.
    plain.resize(before + n + PendingPlain());
    std::size_t written = 0;
    SECURITY_STATUS status = DecryptInto(input, n, consumed, plain.data() + before, plain.size() - before, written,
        toSend);
    plain.resize(before + written);
    return status;
}

SECURITY_STATUS TlsClientSession::DecryptInto(const std::uint8_t* input, std::size_t n, std::size_t& consumed,
    std::uint8_t* out, std::size_t room, std::size_t& written, TlsBytes& toSend)
{
    consumed = 0;
    written = 0;
    std::size_t fed = 0;
    if (!Feed(input, n, fed))
        return SEC_E_DECRYPT_FAILURE;
    // Without a whole record the call can still be useful when decrypted text is waiting; only
    // when both are lacking is more input needed.
    if (fed == 0 && PendingPlain() == 0)
        return SEC_E_INCOMPLETE_MESSAGE;
    ERR_clear_error();
    SECURITY_STATUS status = SEC_E_OK;
    // One read yields at most one record's text, so it repeats until the room is full or the input
    // is used up. With no room, nothing is read and consumed stays 0.
    while (written < room) {
        std::size_t got = 0;
        if (SSL_read_ex(m_ssl, out + written, room - written, &got) == 1) {
            written += got;
            continue;
        }
        int error = SSL_get_error(m_ssl, 0);
        // The normal end: the fed records are used up, including those that carried no application
        // data.
        if (error == SSL_ERROR_WANT_READ)
            break;
        if (error == SSL_ERROR_ZERO_RETURN) {
            // Text decrypted before the close-notify is still counted in written, so callers
            // should take it before acting on this status.
            status = SEC_I_CONTEXT_EXPIRED;
            break;
        }
        NoteError("TLS decryption failed");
        status = SEC_E_DECRYPT_FAILURE;
        break;
    }
    Drain(toSend);
    // Counts what OpenSSL has read, even if part of the last record's text still waits in
    // PendingPlain; that record must not be passed in again.
    consumed = fed - m_io.left;
    m_io.left = 0;
    return status;
}

std::size_t TlsClientSession::PendingPlain() const
{
    int n = SSL_pending(m_ssl);
    return n > 0 ? std::size_t(n) : 0;
}

bool TlsClientSession::IsTls13() const { return SSL_version(m_ssl) == TLS1_3_VERSION; }

SECURITY_STATUS TlsClientSession::Shutdown(TlsBytes& toSend)
{
    ERR_clear_error();
    int r = SSL_shutdown(m_ssl);
    Drain(toSend);
    // 0 is a success here: our close-notify is written and the peer's has not come yet.
    if (r < 0) {
        NoteError("TLS shutdown failed");
        return SEC_E_INTERNAL_ERROR;
    }
    return SEC_E_OK;
}

// Both this and the chain are borrowed from the session: do not free them, nor use them after it
// is gone.
X509* TlsClientSession::PeerCertificate() const { return SSL_get0_peer_certificate(m_ssl); }
stack_st_X509* TlsClientSession::PeerChain() const { return SSL_get_peer_cert_chain(m_ssl); }

TlsConnectionInfo TlsClientSession::ConnectionInfo() const
{
    TlsConnectionInfo info;
    int version = SSL_version(m_ssl);
    info.protocol = version == TLS1_3_VERSION ? 0x2000 : (version == TLS1_2_VERSION ? 0x800 : 0);
    info.protocolName = SSL_get_version(m_ssl);
    const SSL_CIPHER* cipher = SSL_get_current_cipher(m_ssl);
    // Before a cipher is agreed only the protocol fields are filled in; the rest keep their zeros
    // and empty name.
    if (!cipher)
        return info;
    info.cipherName = SSL_CIPHER_get_name(cipher);
    int bits = 0;
    SSL_CIPHER_get_bits(cipher, &bits);
    info.cipherStrength = std::uint32_t(bits);
    switch (SSL_CIPHER_get_cipher_nid(cipher)) {
    case NID_aes_128_gcm: case NID_aes_128_cbc: info.cipher = 0x660E; break;
    case NID_aes_256_gcm: case NID_aes_256_cbc: info.cipher = 0x6610; break;
    default: break;
    }
    const EVP_MD* digest = SSL_CIPHER_get_handshake_digest(cipher);
    if (digest) {
        // The digest size is in bytes: SHA-384 gives 48 * 8 = 384. The strength is set even when
        // the digest has no id below.
        info.hashStrength = std::uint32_t(EVP_MD_get_size(digest) * 8);
        switch (EVP_MD_get_type(digest)) {
        case NID_sha1: info.hash = 0x8004; break;
        case NID_sha256: info.hash = 0x800C; break;
        case NID_sha384: info.hash = 0x800D; break;
        default: break;
        }
    }
    switch (SSL_CIPHER_get_kx_nid(cipher)) {
    case NID_kx_rsa: info.keyExchange = 0xA400; break;
    // TLS 1.3 suites do not name a key exchange and show up as NID_kx_any; they are reported like
    // ECDHE.
    case NID_kx_ecdhe: case NID_kx_any: info.keyExchange = 0xAE06; break;
    case NID_kx_dhe: info.keyExchange = 0xAA02; break;
    default: break;
    }
    EVP_PKEY* temp = nullptr;
    // Succeeds only if the server sent a temporary key, otherwise the strength stays 0. The key
    // comes with a reference of its own, freed here; a P-256 key gives 256.
    if (SSL_get_peer_tmp_key(m_ssl, &temp) == 1) {
        info.keyExchangeStrength = std::uint32_t(EVP_PKEY_get_bits(temp));
        EVP_PKEY_free(temp);
    }
    return info;
}
