/*
 * Signs, verifies, encrypts, decrypts and unwraps CMS messages with OpenSSL behind a
 * CryptoAPI-style interface. Messages are built or decoded in the separate library context of
 * MessageContext, so the legacy ciphers are at hand. Private keys are reached through a
 * certificate's key-provider property (SignerKey), and calls that return bytes end in Deliver,
 * which answers size queries. Both verifying calls share VerifyOne, which asks FindSigner for the
 * certificate. RC4 envelopes are also patched at DER level by a small reader and writer, after
 * encryption and before decryption.
 */
#include "platform/crypto/CryptMsg.h"

#include "platform/base/LastError.h"
#include "platform/crypto/CertContext.h"
#include "platform/crypto/CertStore.h"
#include "platform/crypto/CryptInternal.h"
#include "platform/crypto/OpenSslBridge.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/provider.h>

#include <cstring>
#include <vector>

using namespace vornalt::crypto;

namespace {

// Legacy ciphers (RC2, RC4, DES) only in here, never in the process's default context.
OSSL_LIB_CTX* MessageContext()
{
    // A function-local static is initialised once even when threads race to the first call. The
    // context is never freed, so messages and ciphers may refer to it for the life of the process.
    static OSSL_LIB_CTX* context = [] {
        OSSL_LIB_CTX* made = OSSL_LIB_CTX_new();
        // Loading a provider explicitly turns off OpenSSL's automatic fallback to the default one,
        // so "default" must be loaded by name too. With "legacy" alone, AES, 3DES and the SHA
        // digests would be missing.
        OSSL_PROVIDER_load(made, "default");
        OSSL_PROVIDER_load(made, "legacy");
        return made;
    }();
    return context;
}

// Sets the thread's last error and yields FALSE, so that a failing path is a single return
// statement.
BOOL Fail(DWORD code)
{
    SetLastError(code);
    return FALSE;
}

// The size protocol of the calls that return bytes. For a 300-byte result, a null `out` sets
// *outSize to 300 and succeeds; a 100-byte buffer also gets 300 in *outSize but fails with
// ERROR_MORE_DATA; a 512-byte buffer receives the bytes and *outSize becomes 300.
BOOL Deliver(const std::vector<BYTE>& bytes, BYTE* out, DWORD* outSize)
{
    if (!outSize)
        return Fail(ERROR_INVALID_PARAMETER);
    DWORD needed = DWORD(bytes.size());
    if (!out) {
        *outSize = needed;
        return TRUE;
    }
    // Checked before the copy, so a short buffer is left untouched.
    if (*outSize < needed) {
        *outSize = needed;
        return Fail(ERROR_MORE_DATA);
    }
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (needed)
        std::memcpy(out, bytes.data(), needed);
    *outSize = needed;
    return TRUE;
}

// Joins the caller's blocks in order. Null blocks are skipped, and a null array of blocks or sizes
// gives an empty result.
std::vector<BYTE> Concatenate(DWORD count, const BYTE* blocks[], DWORD sizes[])
{
    std::vector<BYTE> all;
    for (DWORD i = 0; i < count; ++i)
        if (blocks && sizes && blocks[i])
            all.insert(all.end(), blocks[i], blocks[i] + sizes[i]);
    return all;
}

std::vector<BYTE> EncodeMessage(CMS_ContentInfo* message)
{
    unsigned char* der = nullptr;
    // With a null `der` the library allocates the buffer itself, hence the OPENSSL_free. A failed
    // encoding returns a negative length and ends as an empty vector, which the callers treat as
    // failure.
    int length = i2d_CMS_ContentInfo(message, &der);
    std::vector<BYTE> out(der, der + (length > 0 ? length : 0));
    OPENSSL_free(der);
    return out;
}

CMS_ContentInfo* DecodeMessage(const BYTE* bytes, DWORD size)
{
    // The upper bound keeps the conversion to long positive even where long has 32 bits.
    if (!bytes || size == 0 || size > 0x7FFFFFFF)
        return nullptr;
    // The object is created in our context before decoding, because d2i keeps the context of an
    // object it is given. Decoding into a null pointer would tie the message to the default
    // context, without the legacy ciphers.
    CMS_ContentInfo* message = CMS_ContentInfo_new_ex(MessageContext(), nullptr);
    const unsigned char* cursor = bytes;
    if (!message || !d2i_CMS_ContentInfo(&message, &cursor, long(size))) {
        CMS_ContentInfo_free(message);
        return nullptr;
    }
    return message;
}

// Follows the certificate's key-provider property to its key container and loads the private key.
// Null when the certificate has no such property; otherwise the caller owns the result and
// releases it with EVP_PKEY_free.
EVP_PKEY* SignerKey(PCCERT_CONTEXT certificate)
{
    DWORD size = 0;
    if (!CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size))
        return nullptr;
    std::vector<BYTE> buffer(size);
    if (!CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size))
        return nullptr;
    // `info` points into `buffer`, so the buffer has to live until the key is loaded.
    auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
    return LoadContainerKey(info->pwszContainerName, (info->dwFlags & 0x20) != 0, info->dwKeySpec);
}

// Frees the digest BIOs CMS put in front of `content`, and `content` itself.
void FreeChain(BIO* chain, BIO* content)
{
    // BIO_pop unlinks a filter and returns the next one, so it must come before the free. If the
    // chain was never built, the loop is skipped and `content` alone is freed.
    while (chain && chain != content) {
        BIO* next = BIO_pop(chain);
        BIO_free(chain);
        chain = next;
    }
    BIO_free(content);
}

std::vector<BYTE> NameDer(const X509_NAME* name)
{
    unsigned char* der = nullptr;
    int length = i2d_X509_NAME(name, &der);
    std::vector<BYTE> out(der, der + (length > 0 ? length : 0));
    OPENSSL_free(der);
    return out;
}

// The signer's certificate: from the callback when one is given, else among the message's own.
X509* FindSigner(const CRYPT_VERIFY_MESSAGE_PARA* para, CMS_ContentInfo* message, CMS_SignerInfo* signer,
    PCCERT_CONTEXT* found)
{
    // A get1 call: the stack and its references are ours, and it is null when the message carries
    // no certificates, hence the guards in the loops. A match needs a reference of its own to
    // outlive the release at the end.
    STACK_OF(X509)* certificates = CMS_get1_certs(message);
    X509* result = nullptr;
    if (para && para->pfnGetSignerCertificate) {
        ASN1_OCTET_STRING* keyId = nullptr;
        X509_NAME* issuer = nullptr;
        ASN1_INTEGER* serial = nullptr;
        // The library fills either the key identifier or the issuer and serial number. For a
        // signer named by key identifier, `issuerDer` stays empty and the callback is not asked,
        // so no signer is found.
        CMS_SignerInfo_get0_signer_id(signer, &keyId, &issuer, &serial);
        std::vector<BYTE> issuerDer, serialLittleEndian;
        if (issuer && serial) {
            issuerDer = NameDer(issuer);
            const unsigned char* magnitude = ASN1_STRING_get0_data(serial);
            std::vector<BYTE> bigEndian(magnitude, magnitude + ASN1_STRING_length(serial));
            // The library stores the magnitude in big-endian order, while the blob wants a
            // little-endian signed integer. A zero byte keeps a high first bit from reading as a
            // minus sign: 80 01 becomes 00 80 01 and is then reversed to 01 80 00. An empty
            // magnitude becomes a single 00.
            if (bigEndian.empty() || (bigEndian[0] & 0x80))
                bigEndian.insert(bigEndian.begin(), 0);
            serialLittleEndian.assign(bigEndian.rbegin(), bigEndian.rend());
        }
        CERT_INFO id {};
        // Both blobs point into local vectors, so the callback may use them only while it runs.
        id.Issuer = CERT_NAME_BLOB { DWORD(issuerDer.size()), issuerDer.data() };
        id.SerialNumber = CRYPT_INTEGER_BLOB { DWORD(serialLittleEndian.size()), serialLittleEndian.data() };
        // A temporary store that shows the callback the message's own certificates. It is closed
        // right after the call.
        HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
        for (int i = 0; certificates && i < sk_X509_num(certificates); ++i) {
            unsigned char* der = nullptr;
            int length = i2d_X509(sk_X509_value(certificates, i), &der);
            if (length > 0)
                CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der, DWORD(length), CERT_STORE_ADD_ALWAYS, nullptr);
            OPENSSL_free(der);
        }
        PCCERT_CONTEXT given = issuerDer.empty() ? nullptr
                                                 : para->pfnGetSignerCertificate(para->pvGetArg, X509_ASN_ENCODING, &id, store);
        CertCloseStore(store, 0);
        // The callback's answer counts only if it matches the issuer and serial number in the
        // message (0 means equal). Another certificate is released and the signer counts as not
        // found, with no second search among the message's certificates.
        if (given && CMS_SignerInfo_cert_cmp(signer, CertContextX509(given)) == 0) {
            result = CertContextX509(given);
            // The context and the X509 are released separately later on, so the X509 gets its own
            // reference.
            X509_up_ref(result);
            *found = given;
        } else {
            CertFreeCertificateContext(given);
        }
    } else {
        for (int i = 0; certificates && i < sk_X509_num(certificates) && !result; ++i) {
            X509* candidate = sk_X509_value(certificates, i);
            if (CMS_SignerInfo_cert_cmp(signer, candidate) == 0) {
                result = candidate;
                X509_up_ref(result);
            }
        }
    }
    sk_X509_pop_free(certificates, X509_free);
    return result;
}

// Verifies one signer, over `detachedContent` when given, else over the content inside the
// message. Once the signer's certificate is found, `signerCert` receives it even if the signature
// then fails, so a caller must release it after a FALSE result as well. `contentOut` is written
// only on success.
BOOL VerifyOne(const CRYPT_VERIFY_MESSAGE_PARA* para, DWORD index, const BYTE* blob, DWORD blobSize,
    const std::vector<BYTE>* detachedContent, std::vector<BYTE>* contentOut, PCCERT_CONTEXT* signerCert)
{
    OpenSslErrorScope openSslErrors;
    if (signerCert)
        *signerCert = nullptr;
    CMS_ContentInfo* message = DecodeMessage(blob, blobSize);
    if (!message)
        return Fail(CRYPT_E_ASN1_BADTAG);
    // Frees the message on every return below. Being declared after the error scope, it is
    // destroyed first, so errors raised while freeing are cleared too.
    struct Release {
        CMS_ContentInfo* message;
        ~Release() { CMS_ContentInfo_free(message); }
    } release { message };
    if (OBJ_obj2nid(CMS_get0_type(message)) != NID_pkcs7_signed)
        return Fail(CRYPT_E_UNEXPECTED_MSG_TYPE);
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(message);
    if (!signers || index >= DWORD(sk_CMS_SignerInfo_num(signers)))
        return Fail(CRYPT_E_NO_SIGNER);
    CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(signers, int(index));
    PCCERT_CONTEXT given = nullptr;
    X509* certificate = FindSigner(para, message, signer, &given);
    if (!certificate)
        return Fail(CRYPT_E_NOT_FOUND);
    // The signature check takes the public key from the certificate attached here. The signer info
    // keeps its own reference to it.
    CMS_SignerInfo_set1_signer_cert(signer, certificate);
    // Settles who owns the certificate context, and runs once on each path after the signer was
    // found. A context from the callback is passed on, or released if nobody wants it; a
    // certificate from the message gets a new context made from its DER.
    auto hand = [&]() {
        if (!signerCert) {
            CertFreeCertificateContext(given);
            return;
        }
        if (given) {
            *signerCert = given;
        } else {
            unsigned char* der = nullptr;
            int length = i2d_X509(certificate, &der);
            *signerCert = length > 0 ? CertCreateCertificateContext(X509_ASN_ENCODING, der, DWORD(length)) : nullptr;
            OPENSSL_free(der);
        }
    };
    // The count is -1 when there are no signed attributes. With attributes, the signature covers
    // them, and they in turn hold the content's digest, so the signature can be checked before any
    // content is read. Without them it covers the content directly and is checked only after
    // reading.
    bool hasAttributes = CMS_signed_get_attr_count(signer) >= 0;
    if (hasAttributes && CMS_SignerInfo_verify(signer) <= 0) {
        hand();
        X509_free(certificate);
        return Fail(NTE_BAD_SIGNATURE);
    }
    BIO* content = nullptr;
    if (detachedContent)
        content = BIO_new_mem_buf(detachedContent->data(), int(detachedContent->size()));
    else if (!CMS_get0_content(message) || !*CMS_get0_content(message)) {
        hand();
        X509_free(certificate);
        return Fail(CRYPT_E_UNEXPECTED_MSG_TYPE); // detached signature given as attached
    }
    // Puts digest filters in front of the content; a null `content` makes the library read what is
    // embedded in the message.
    BIO* chain = CMS_dataInit(message, content);
    std::vector<BYTE> read;
    bool ok = chain != nullptr;
    char buffer[8192];
    // The digests are computed as the data passes through, so everything has to be read before the
    // final check, even when the caller does not want the content.
    for (int got; ok && (got = BIO_read(chain, buffer, sizeof buffer)) > 0;)
        read.insert(read.end(), buffer, buffer + got);
    ok = ok && CMS_SignerInfo_verify_content(signer, chain) > 0;
    // With our own content BIO the chain is taken apart down to it and it is freed last; otherwise
    // the library built the whole chain and it can go at once.
    if (content)
        FreeChain(chain, content);
    else
        BIO_free_all(chain);
    // `hand` may still encode this certificate afterwards: the signer info's reference keeps it
    // alive until the message is released.
    X509_free(certificate);
    hand();
    // With signed attributes the signature already held, so a failure here means that the content
    // does not match its digest. Without them it is the signature itself that failed.
    if (!ok)
        return Fail(hasAttributes ? CRYPT_E_HASH_VALUE : NTE_BAD_SIGNATURE);
    if (contentOut)
        *contentOut = std::move(read);
    return TRUE;
}

// One DER element of `der` at `start`: where its content begins and ends.
struct DerElement {
    size_t start = 0, content = 0, end = 0;
    BYTE tag = 0;
};

// Reads the tag and length at `start` and checks that the element ends within `limit`. Tags are
// taken as one byte. For 30 82 01 0A at offset 0, the content begins at 4 and ends at 270 (4 +
// 266).
bool ReadDer(const std::vector<BYTE>& der, size_t start, size_t limit, DerElement& element)
{
    if (start + 2 > limit)
        return false;
    element.start = start;
    element.tag = der[start];
    size_t at = start + 1;
    size_t length = der[at++];
    // Long form: the low seven bits count the length bytes. Zero of them would be BER's indefinite
    // length, which is refused, as are more than four.
    if (length & 0x80) {
        const size_t bytes = length & 0x7F;
        if (bytes == 0 || bytes > 4 || at + bytes > limit)
            return false;
        length = 0;
        for (size_t i = 0; i < bytes; ++i)
            length = (length << 8) | der[at++];
    }
    // Written as a subtraction so that a huge length cannot wrap around; `at` is never past
    // `limit` here.
    if (length > limit - at)
        return false;
    element.content = at;
    element.end = at + length;
    return true;
}

// Splits a constructed element into its direct children. One malformed child empties the whole
// list, so callers that check the number of children reject bad input and missing parts alike.
std::vector<DerElement> DerChildren(const std::vector<BYTE>& der, const DerElement& parent)
{
    std::vector<DerElement> children;
    for (size_t at = parent.content; at < parent.end;) {
        DerElement child;
        if (!ReadDer(der, at, parent.end, child))
            return {};
        children.push_back(child);
        at = child.end;
    }
    return children;
}

// Appends tag, length and content in DER's shortest length form. Up to 127 bytes the length is one
// byte; 300 bytes (0x012C) are written as 82 01 2C.
void AppendDer(std::vector<BYTE>& out, BYTE tag, const std::vector<BYTE>& content)
{
    out.push_back(tag);
    const size_t n = content.size();
    if (n < 0x80) {
        out.push_back(BYTE(n));
    } else {
        std::vector<BYTE> length;
        for (size_t v = n; v; v >>= 8)
            length.insert(length.begin(), BYTE(v & 0xFF));
        out.push_back(BYTE(0x80 | length.size()));
        out.insert(out.end(), length.begin(), length.end());
    }
    out.insert(out.end(), content.begin(), content.end());
}

// `parent` encoded again with `child` (one of its elements) replaced by `replacement`.
std::vector<BYTE> WithChildReplaced(const std::vector<BYTE>& der, const DerElement& parent, const DerElement& child,
    const std::vector<BYTE>& replacement)
{
    // The siblings are copied byte for byte, and AppendDer computes the length anew, so the
    // replacement may be longer or shorter than the child.
    std::vector<BYTE> content(der.begin() + long(parent.content), der.begin() + long(child.start));
    content.insert(content.end(), replacement.begin(), replacement.end());
    content.insert(content.end(), der.begin() + long(child.end), der.begin() + long(parent.end));
    std::vector<BYTE> out;
    AppendDer(out, parent.tag, content);
    return out;
}

// The DER of the RC4 object identifier.
const BYTE kRc4Identifier[] = { 0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x03, 0x04 };
const BYTE kEmptyOctetString[] = { 0x04, 0x00 };

// The enveloped message with the parameters of its content-encryption algorithm replaced by
// `parameters` (complete DER); the message unchanged when its layout is not the expected one or
// its algorithm is not RC4.
std::vector<BYTE> WithRc4Parameters(const std::vector<BYTE>& der, const BYTE* parameters, size_t size)
{
    DerElement info, wrapper, enveloped;
    if (!ReadDer(der, 0, der.size(), info))
        return der;
    std::vector<DerElement> infoParts = DerChildren(der, info);
    // A ContentInfo is a SEQUENCE of the type and the content, the latter wrapped in an explicit
    // [0] (tag A0).
    if (infoParts.size() != 2 || infoParts[1].tag != 0xA0)
        return der;
    wrapper = infoParts[1];
    std::vector<DerElement> wrapped = DerChildren(der, wrapper);
    if (wrapped.size() != 1 || wrapped[0].tag != 0x30)
        return der;
    enveloped = wrapped[0];
    std::vector<DerElement> parts = DerChildren(der, enveloped);
    // version, [0] originator info (optional), recipient infos (SET), encrypted content info.
    const DerElement* contentInfo = nullptr;
    // The encrypted content info is the SEQUENCE straight after the SET of recipients. Looking for
    // that pair works with or without originator info.
    for (size_t i = 1; i < parts.size() && !contentInfo; ++i)
        if (parts[i].tag == 0x30 && parts[i - 1].tag == 0x31)
            contentInfo = &parts[i];
    if (!contentInfo)
        return der;
    std::vector<DerElement> contentParts = DerChildren(der, *contentInfo);
    if (contentParts.size() < 2 || contentParts[1].tag != 0x30)
        return der;
    std::vector<DerElement> algorithm = DerChildren(der, contentParts[1]);
    // Compares the complete identifier element, tag and length included, so a longer identifier
    // with the same beginning does not match.
    if (algorithm.empty() || algorithm[0].end - algorithm[0].start != sizeof kRc4Identifier
        || std::memcmp(der.data() + algorithm[0].start, kRc4Identifier, sizeof kRc4Identifier) != 0)
        return der;
    std::vector<BYTE> identifier(der.begin() + long(algorithm[0].start), der.begin() + long(algorithm[0].end));
    identifier.insert(identifier.end(), parameters, parameters + size);
    std::vector<BYTE> newAlgorithm;
    AppendDer(newAlgorithm, 0x30, identifier);
    // Rebuilt from the inside out, since each changed size alters the length of every element
    // around it. The offsets all refer to the original `der`, which is not modified.
    std::vector<BYTE> newContentInfo = WithChildReplaced(der, *contentInfo, contentParts[1], newAlgorithm);
    std::vector<BYTE> newEnveloped = WithChildReplaced(der, enveloped, *contentInfo, newContentInfo);
    std::vector<BYTE> newWrapper = WithChildReplaced(der, wrapper, enveloped, newEnveloped);
    return WithChildReplaced(der, info, wrapper, newWrapper);
}

// Picks the content cipher from the caller's object identifier and fetches it from our context.
// The result and `*fetched` are the same pointer, which the caller frees; null means unsupported.
const EVP_CIPHER* CipherFor(const CRYPT_ALGORITHM_IDENTIFIER& algorithm, EVP_CIPHER** fetched)
{
    *fetched = nullptr;
    const char* oid = algorithm.pszObjId;
    if (!oid)
        return nullptr;
    const char* name = nullptr;
    if (!std::strcmp(oid, szOID_RSA_RC2CBC)) {
        // Without parameters RC2 runs at 128 bits, which is version 58. With parameters the first
        // INTEGER of the sequence decides; if it cannot be read, the version becomes -1 and the
        // cipher is refused rather than falling back to the default. An initialisation vector in
        // the parameters is not used, as the library makes its own.
        long version = 58;
        if (algorithm.Parameters.cbData && algorithm.Parameters.pbData) {
            const unsigned char* cursor = algorithm.Parameters.pbData;
            ASN1_SEQUENCE_ANY* items = d2i_ASN1_SEQUENCE_ANY(nullptr, &cursor, long(algorithm.Parameters.cbData));
            ASN1_TYPE* first = items && sk_ASN1_TYPE_num(items) > 0 ? sk_ASN1_TYPE_value(items, 0) : nullptr;
            version = first && first->type == V_ASN1_INTEGER ? ASN1_INTEGER_get(first->value.integer) : -1;
            sk_ASN1_TYPE_pop_free(items, ASN1_TYPE_free);
        }
        name = version == 58 ? "RC2-CBC" : version == 120 ? "RC2-64-CBC" : version == 160 ? "RC2-40-CBC" : nullptr;
    } else if (!std::strcmp(oid, szOID_RSA_RC4)) {
        name = "RC4";
    } else if (!std::strcmp(oid, szOID_OIWSEC_desCBC)) {
        name = "DES-CBC";
    } else {
        // The 1 accepts dotted numbers only, not names. Of the remaining ciphers, only those
        // listed below are let through.
        ASN1_OBJECT* object = OBJ_txt2obj(oid, 1);
        int nid = object ? OBJ_obj2nid(object) : NID_undef;
        ASN1_OBJECT_free(object);
        if (nid == NID_des_ede3_cbc || nid == NID_aes_128_cbc || nid == NID_aes_192_cbc || nid == NID_aes_256_cbc)
            name = OBJ_nid2sn(nid);
    }
    if (!name)
        return nullptr;
    *fetched = EVP_CIPHER_fetch(MessageContext(), name, nullptr);
    return *fetched;
}

} // namespace

BOOL CryptSignMessage(const CRYPT_SIGN_MESSAGE_PARA* para, BOOL detached, DWORD count, const BYTE* blocks[],
    DWORD sizes[], BYTE* out, DWORD* outSize)
{
    OpenSslErrorScope openSslErrors;
    if (!para || !para->pSigningCert || !outSize)
        return Fail(E_INVALIDARG);
    // Refused, since dropping them silently would give a message that lacks what the caller asked
    // for.
    if (para->cUnauthAttr || para->cMsgCrl)
        return Fail(E_INVALIDARG);
    // Signing time is the one attribute accepted. Its value is not read: the library writes the
    // current time when it signs.
    for (DWORD i = 0; i < para->cAuthAttr; ++i)
        if (!para->rgAuthAttr || !para->rgAuthAttr[i].pszObjId || std::strcmp(para->rgAuthAttr[i].pszObjId, szOID_RSA_signingTime))
            return Fail(E_INVALIDARG);
    const char* hashOid = para->HashAlgorithm.pszObjId ? para->HashAlgorithm.pszObjId : szOID_OIWSEC_sha1;
    ASN1_OBJECT* object = OBJ_txt2obj(hashOid, 1);
    const EVP_MD* digest = object ? EVP_get_digestbyobj(object) : nullptr;
    ASN1_OBJECT_free(object);
    if (!digest)
        return Fail(NTE_BAD_ALGID);
    EVP_PKEY* key = SignerKey(para->pSigningCert);
    if (!key)
        return Fail(ERROR_INVALID_HANDLE);

    std::vector<BYTE> data = Concatenate(count, blocks, sizes);
    // CMS_PARTIAL keeps the message open so that signer and certificates can be added before
    // CMS_final. CMS_BINARY stops line-ending conversion, which would change the signed bytes.
    // CMS_NOCERTS leaves the signer's certificate out, so the message carries just those in
    // rgpMsgCert.
    unsigned flags = CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP | CMS_NOCERTS | (detached ? CMS_DETACHED : 0);
    CMS_ContentInfo* message = CMS_sign_ex(nullptr, nullptr, nullptr, nullptr, flags, MessageContext(), nullptr);
    bool ok = message && CMS_add1_signer(message, CertContextX509(para->pSigningCert), key, digest, flags);
    for (DWORD i = 0; ok && i < para->cMsgCert; ++i)
        ok = para->rgpMsgCert[i] && CMS_add1_cert(message, CertContextX509(para->rgpMsgCert[i]));
    BIO* input = ok ? BIO_new_mem_buf(data.data(), int(data.size())) : nullptr;
    // Here the content is digested and the signature made. Any earlier failure skips this step and
    // ends as NTE_BAD_KEY below.
    ok = ok && input && CMS_final(message, input, nullptr, flags);
    std::vector<BYTE> encoded = ok ? EncodeMessage(message) : std::vector<BYTE>();
    BIO_free(input);
    CMS_ContentInfo_free(message);
    EVP_PKEY_free(key);
    if (encoded.empty())
        return Fail(NTE_BAD_KEY);
    // The size is known only now, so a size query costs a complete signing.
    return Deliver(encoded, out, outSize);
}

BOOL CryptVerifyMessageSignature(const CRYPT_VERIFY_MESSAGE_PARA* para, DWORD signerIndex, const BYTE* signedBlob,
    DWORD signedSize, BYTE* content, DWORD* contentSize, PCCERT_CONTEXT* signerCert)
{
    std::vector<BYTE> read;
    if (!VerifyOne(para, signerIndex, signedBlob, signedSize, nullptr, &read, signerCert))
        return FALSE;
    // A null `contentSize` asks for verification alone.
    if (!contentSize)
        return TRUE;
    if (Deliver(read, content, contentSize))
        return TRUE;
    // The content did not fit, although the signature holds. The certificate is taken back so that
    // a retry with a larger buffer does not leak the first one.
    if (signerCert) {
        CertFreeCertificateContext(*signerCert);
        *signerCert = nullptr;
    }
    return FALSE;
}

BOOL CryptVerifyDetachedMessageSignature(const CRYPT_VERIFY_MESSAGE_PARA* para, DWORD signerIndex,
    const BYTE* signature, DWORD signatureSize, DWORD count, const BYTE* blocks[], DWORD sizes[],
    PCCERT_CONTEXT* signerCert)
{
    std::vector<BYTE> data = Concatenate(count, blocks, sizes);
    // `data` is passed by address even when empty, so the message is still treated as detached.
    return VerifyOne(para, signerIndex, signature, signatureSize, &data, nullptr, signerCert);
}

BOOL CryptEncryptMessage(const CRYPT_ENCRYPT_MESSAGE_PARA* para, DWORD recipientCount, PCCERT_CONTEXT recipients[],
    const BYTE* data, DWORD size, BYTE* out, DWORD* outSize)
{
    OpenSslErrorScope openSslErrors;
    if (!para || recipientCount == 0 || !recipients || !outSize || (size && !data))
        return Fail(E_INVALIDARG);
    EVP_CIPHER* fetched = nullptr;
    const EVP_CIPHER* cipher = CipherFor(para->ContentEncryptionAlgorithm, &fetched);
    if (!cipher)
        return Fail(NTE_BAD_ALGID);
    // The stack only borrows the certificates from the contexts. That is why it is released with
    // sk_X509_free, which leaves its elements alone.
    STACK_OF(X509)* certificates = sk_X509_new_null();
    for (DWORD i = 0; i < recipientCount; ++i)
        if (recipients[i])
            sk_X509_push(certificates, CertContextX509(recipients[i]));
    // A memory BIO cannot be made from a null pointer, so empty input gets a valid address with
    // length zero.
    BIO* input = BIO_new_mem_buf(data ? data : reinterpret_cast<const BYTE*>(""), int(size));
    CMS_ContentInfo* message = CMS_encrypt_ex(certificates, input, cipher, CMS_BINARY, MessageContext(), nullptr);
    std::vector<BYTE> encoded = message ? EncodeMessage(message) : std::vector<BYTE>();
    // RC4 has no parameters of its own in the library: the caller's (its salt) are written as given.
    const CRYPT_DATA_BLOB& parameters = para->ContentEncryptionAlgorithm.Parameters;
    // Patched in the finished encoding, so the encrypted bytes do not change. The object
    // identifier cannot be null here, because CipherFor refuses that.
    if (!encoded.empty() && parameters.cbData && parameters.pbData && !std::strcmp(para->ContentEncryptionAlgorithm.pszObjId, szOID_RSA_RC4))
        encoded = WithRc4Parameters(encoded, parameters.pbData, parameters.cbData);
    CMS_ContentInfo_free(message);
    BIO_free(input);
    sk_X509_free(certificates);
    EVP_CIPHER_free(fetched);
    if (encoded.empty())
        return Fail(NTE_BAD_KEY);
    return Deliver(encoded, out, outSize);
}

BOOL CryptDecodeContentMessage(const BYTE* blob, DWORD size, BYTE* out, DWORD* outSize)
{
    OpenSslErrorScope openSslErrors;
    if (!outSize)
        return Fail(E_INVALIDARG);
    CMS_ContentInfo* message = DecodeMessage(blob, size);
    if (!message)
        return Fail(CRYPT_E_ASN1_BADTAG);
    const int type = OBJ_obj2nid(CMS_get0_type(message));
    if (type != NID_pkcs7_data && type != NID_pkcs7_digest) {
        CMS_ContentInfo_free(message);
        return Fail(CRYPT_E_UNEXPECTED_MSG_TYPE);
    }
    BIO* sink = BIO_new(BIO_s_mem());
    // For digested data the library computes the digest again while copying the content to `sink`,
    // and reports a mismatch as failure.
    bool ok = sink
        && (type == NID_pkcs7_data ? CMS_data(message, sink, CMS_BINARY) : CMS_digest_verify(message, nullptr, sink, CMS_BINARY))
            > 0;
    std::vector<BYTE> content;
    if (ok) {
        char* bytes = nullptr;
        // `bytes` points into the sink's own memory, so the content is copied before the sink is
        // freed.
        long length = BIO_get_mem_data(sink, &bytes);
        content.assign(bytes, bytes + length);
    }
    BIO_free(sink);
    CMS_ContentInfo_free(message);
    if (!ok)
        return Fail(type == NID_pkcs7_digest ? CRYPT_E_HASH_VALUE : CRYPT_E_ASN1_BADTAG);
    return Deliver(content, out, outSize);
}

BOOL CryptDecryptMessage(const CRYPT_DECRYPT_MESSAGE_PARA* para, const BYTE* encrypted, DWORD size, BYTE* out,
    DWORD* outSize, PCCERT_CONTEXT* recipientCert)
{
    OpenSslErrorScope openSslErrors;
    if (recipientCert)
        *recipientCert = nullptr;
    if (!para || !outSize)
        return Fail(E_INVALIDARG);
    // RC4 envelopes carry a salt of eleven zero bytes, which the library reads only as an empty
    // OCTET STRING.
    std::vector<BYTE> envelope;
    // Other ciphers and unexpected layouts come back unchanged. Null or empty input leaves
    // `envelope` empty, which DecodeMessage rejects.
    if (encrypted && size)
        envelope = WithRc4Parameters(std::vector<BYTE>(encrypted, encrypted + size), kEmptyOctetString,
            sizeof kEmptyOctetString);
    CMS_ContentInfo* message = DecodeMessage(envelope.data(), DWORD(envelope.size()));
    if (!message)
        return Fail(CRYPT_E_ASN1_BADTAG);
    if (OBJ_obj2nid(CMS_get0_type(message)) != NID_pkcs7_enveloped) {
        CMS_ContentInfo_free(message);
        return Fail(CRYPT_E_UNEXPECTED_MSG_TYPE);
    }
    STACK_OF(CMS_RecipientInfo)* infos = CMS_get0_RecipientInfos(message);
    std::vector<BYTE> plain;
    PCCERT_CONTEXT used = nullptr;
    // Tries the stores in the order given, and stops at the first certificate that the message
    // names and whose key opens it.
    for (DWORD s = 0; s < para->cCertStore && !used; ++s) {
        HCERTSTORE store = para->rghCertStore ? para->rghCertStore[s] : nullptr;
        for (PCCERT_CONTEXT candidate = store ? CertEnumCertificatesInStore(store, nullptr) : nullptr; candidate;
             candidate = CertEnumCertificatesInStore(store, candidate)) {
            X509* certificate = CertContextX509(candidate);
            bool named = false;
            for (int i = 0; infos && i < sk_CMS_RecipientInfo_num(infos) && !named; ++i) {
                CMS_RecipientInfo* info = sk_CMS_RecipientInfo_value(infos, i);
                // The type is tested first because the comparison applies only to key-transport
                // recipients. Other kinds of recipient never match.
                named = CMS_RecipientInfo_type(info) == CMS_RECIPINFO_TRANS && CMS_RecipientInfo_ktri_cert_cmp(info, certificate) == 0;
            }
            if (!named)
                continue;
            EVP_PKEY* key = SignerKey(candidate);
            // A certificate without a usable key does not end the search: another store may hold
            // the same one with its key linked.
            if (!key)
                continue;
            // A new sink for each attempt, so output from a failed decryption cannot mix with the
            // next.
            BIO* sink = BIO_new(BIO_s_mem());
            bool ok = CMS_decrypt(message, key, certificate, nullptr, sink, CMS_BINARY) > 0;
            EVP_PKEY_free(key);
            if (ok) {
                char* bytes = nullptr;
                long length = BIO_get_mem_data(sink, &bytes);
                plain.assign(bytes, bytes + length);
                used = CertDuplicateCertificateContext(candidate);
            }
            BIO_free(sink);
            if (used) {
                // Leaving early means the candidate is not handed to the next enumeration call, so
                // it is released here. `used` holds its own reference.
                CertFreeCertificateContext(candidate);
                break;
            }
        }
    }
    CMS_ContentInfo_free(message);
    if (!used)
        return Fail(CRYPT_E_NO_DECRYPT_CERT);
    // A size query also passes here after a full decryption, and it too hands out the recipient's
    // certificate. A buffer that is too small releases it instead.
    if (!Deliver(plain, out, outSize)) {
        CertFreeCertificateContext(used);
        return FALSE;
    }
    if (recipientCert)
        *recipientCert = used;
    else
        CertFreeCertificateContext(used);
    return TRUE;
}
