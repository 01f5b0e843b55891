/*
 * Turns DER certificates into Windows-style certificate contexts on top of OpenSSL, and serves
 * their properties, names, extensions and validity period. Parsing yields a CertData, which owns
 * the X509 and the buffers its CERT_INFO points into; NewContext then wraps it in a
 * reference-counted context. Properties live on the CertData behind propertyMutex, so contexts
 * that share it see the same values. Variable-size results use the two-call pattern: ask for the
 * size with a null buffer, then call again with room. Structures with inner pointers are first
 * assembled in a Packer, which fixes those pointers when it copies the block out.
 */
#include "platform/crypto/CertContext.h"

#include "platform/base/LastError.h"
#include "platform/base/Time.h"
#include "platform/base/Unicode.h"
#include "platform/crypto/CryptInternal.h"
#include "platform/crypto/OpenSslBridge.h"

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace vornalt::crypto {

// CertData is the owner of the X509, so pointers handed out from it die here. X509_free accepts
// null, which covers an object that never received a certificate.
CertData::~CertData() { X509_free(x509); }

namespace {

// A missing or unreadable time becomes the zero FILETIME instead of an error. The broken-down time
// is UTC, hence timegm and not mktime, which would apply the local time zone.
FILETIME FileTimeFromAsn1(const ASN1_TIME* time)
{
    struct tm parts {};
    if (!time || !ASN1_TIME_to_tm(time, &parts))
        return FILETIME { 0, 0 };
    return FileTimeFromUnixTime(timegm(&parts), 0);
}

std::vector<BYTE> EncodeName(const X509_NAME* name)
{
    // With a null output pointer, i2d allocates the buffer itself, so it has to go back through
    // OPENSSL_free once the bytes are copied. An encoding failure gives an empty vector.
    unsigned char* out = nullptr;
    int length = i2d_X509_NAME(name, &out);
    if (length <= 0)
        return {};
    std::vector<BYTE> bytes(out, out + length);
    OPENSSL_free(out);
    return bytes;
}

// Expects data.x509 to be set already. The pointers stored in data.info refer to vectors inside
// the same CertData, so those vectors must not be resized or reassigned once this returns, and a
// copied CertData would still point into the original.
bool FillCertData(CertData& data)
{
    X509* x = data.x509;
    unsigned char* der = nullptr;
    int length = i2d_X509(x, &der);
    if (length <= 0)
        return false;
    data.der.assign(der, der + length);
    OPENSSL_free(der);

    const ASN1_INTEGER* serial = X509_get0_serialNumber(x);
    const unsigned char* magnitude = ASN1_STRING_get0_data(serial);
    int magnitudeLength = ASN1_STRING_length(serial);
    std::vector<BYTE> bigEndian(magnitude, magnitude + magnitudeLength);
    // OpenSSL gives the serial as a bare big-endian magnitude. A set top bit would read as a
    // negative number, so a zero byte goes in front, and an empty serial becomes one zero byte.
    // For example 80 01 becomes 00 80 01, and is stored reversed as 01 80 00.
    if (bigEndian.empty() || (bigEndian[0] & 0x80))
        bigEndian.insert(bigEndian.begin(), 0);
    data.serialLittleEndian.assign(bigEndian.rbegin(), bigEndian.rend());
    data.issuerDer = EncodeName(X509_get_issuer_name(x));
    data.subjectDer = EncodeName(X509_get_subject_name(x));

    int count = X509_get_ext_count(x);
    data.extensionOids.reserve(count);
    for (int i = 0; i < count; ++i) {
        X509_EXTENSION* extension = X509_get_ext(x, i);
        char oid[128];
        // The last argument asks for dotted numbers instead of a name. An OID that can't be
        // written becomes an empty string rather than being skipped, so index i means the same
        // extension in all three arrays.
        if (OBJ_obj2txt(oid, sizeof oid, X509_EXTENSION_get_object(extension), 1) <= 0)
            oid[0] = 0;
        const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(extension);
        data.extensionOids.emplace_back(oid);
        const unsigned char* bytes = ASN1_STRING_get0_data(value);
        data.extensionValues.emplace_back(bytes, bytes + ASN1_STRING_length(value));
        data.extensions.push_back(CERT_EXTENSION { nullptr, X509_EXTENSION_get_critical(extension) ? TRUE : FALSE, {} });
    }
    // Pointers are taken in a second pass, when the arrays have stopped growing. A short
    // std::string keeps its characters inside the object, so moving it during growth would leave
    // pszObjId dangling.
    for (int i = 0; i < count; ++i) {
        data.extensions[i].pszObjId = data.extensionOids[i].data();
        data.extensions[i].Value = CRYPT_DATA_BLOB { DWORD(data.extensionValues[i].size()), data.extensionValues[i].data() };
    }

    // The encoded version counts from zero, so an X.509 v3 certificate gives 2 here.
    data.info.dwVersion = DWORD(X509_get_version(x));
    data.info.SerialNumber = CRYPT_INTEGER_BLOB { DWORD(data.serialLittleEndian.size()), data.serialLittleEndian.data() };
    data.info.Issuer = CERT_NAME_BLOB { DWORD(data.issuerDer.size()), data.issuerDer.data() };
    data.info.Subject = CERT_NAME_BLOB { DWORD(data.subjectDer.size()), data.subjectDer.data() };
    data.info.NotBefore = FileTimeFromAsn1(X509_get0_notBefore(x));
    data.info.NotAfter = FileTimeFromAsn1(X509_get0_notAfter(x));
    data.info.cExtension = DWORD(count);
    data.info.rgExtension = data.extensions.empty() ? nullptr : data.extensions.data();

    // The SHA-1 thumbprint is computed once and kept, so later property reads need neither hashing
    // nor a lock.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (!X509_digest(x, EVP_sha1(), digest, &digestLength))
        return false;
    data.sha1.assign(digest, digest + digestLength);
    return true;
}

} // namespace

// Takes ownership of x509 in every case. If filling fails, the local shared_ptr is the last owner,
// and its destructor frees the certificate on the way out, so callers must not free it again. A
// null argument returns null without setting an error.
std::shared_ptr<CertData> AdoptCertificate(X509* x509)
{
    if (!x509)
        return nullptr;
    auto data = std::make_shared<CertData>();
    data->x509 = x509;
    if (!FillCertData(*data)) {
        SetLastError(CRYPT_E_ASN1_BADTAG);
        return nullptr;
    }
    return data;
}

// Accepts exactly one DER certificate that fills the whole buffer. On failure it returns null with
// the last error set.
std::shared_ptr<CertData> ParseCertificate(const BYTE* der, std::size_t size)
{
    OpenSslErrorScope openSslErrors;
    // d2i_X509 takes a long, which has 32 bits on some platforms, so larger sizes are refused
    // before the cast can turn them negative.
    if (!der || size == 0 || size > 0x7FFFFFFF) {
        SetLastError(CRYPT_E_ASN1_EOD);
        return nullptr;
    }
    const unsigned char* cursor = der;
    X509* x509 = d2i_X509(nullptr, &cursor, long(size));
    if (!x509) {
        SetLastError(CRYPT_E_ASN1_BADTAG);
        return nullptr;
    }
    // d2i_X509 moves cursor past what it consumed. If a 900-byte certificate arrives in a 904-byte
    // buffer, cursor stops at der + 900 and the input is refused. The X509 has not been adopted
    // yet, so it is freed by hand.
    if (cursor != der + size) {
        X509_free(x509);
        SetLastError(CRYPT_E_ASN1_BADTAG);
        return nullptr;
    }
    return AdoptCertificate(x509);
}

// The data argument must not be null. The raw pointers set below stay valid because the context
// keeps a shared reference to the CertData they point into. The caller gives the context back with
// CertFreeCertificateContext.
CertContextImpl* NewContext(std::shared_ptr<CertData> data, std::shared_ptr<StoreImpl> store)
{
    auto* context = new CertContextImpl;
    context->data = std::move(data);
    context->store = std::move(store);
    context->dwCertEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    context->pbCertEncoded = context->data->der.data();
    context->cbCertEncoded = DWORD(context->data->der.size());
    context->pCertInfo = &context->data->info;
    context->hCertStore = nullptr;
    return context;
}

std::string HexUpper(const std::vector<BYTE>& bytes)
{
    // The high half of the byte comes first, so 0x3F gives "3F" and each byte takes exactly two
    // characters.
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (BYTE byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::string ToUtf8(const std::u16string& text) { return Utf16ToUtf8(text); }
std::u16string ToUtf16(const std::string& text) { return Utf8ToUtf16(text); }

} // namespace vornalt::crypto

using namespace vornalt::crypto;

// Returns a borrowed pointer with no reference added. It is valid only while something keeps the
// CertData alive, and the caller must not free it.
X509* CertContextX509(PCCERT_CONTEXT context) { return context ? Impl(context)->data->x509 : nullptr; }

// Only the X509 bit of the encoding type is required; other bits are ignored. The context gets no
// store, so setting properties on it skips both the read-only check and the persisting step.
PCCERT_CONTEXT CertCreateCertificateContext(DWORD encodingType, const BYTE* encoded, DWORD size)
{
    if (!(encodingType & X509_ASN_ENCODING)) {
        SetLastError(E_INVALIDARG);
        return nullptr;
    }
    auto data = ParseCertificate(encoded, size);
    if (!data)
        return nullptr;
    return NewContext(std::move(data), nullptr);
}

// Returns the same pointer with one more reference, not a copy, so each call needs its own
// CertFreeCertificateContext. Relaxed order is enough because the caller already holds a reference
// that keeps the object alive.
PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT context)
{
    if (context)
        const_cast<CertContextImpl*>(Impl(context))->references.fetch_add(1, std::memory_order_relaxed);
    return context;
}

BOOL CertFreeCertificateContext(PCCERT_CONTEXT context)
{
    if (!context)
        return TRUE;
    auto* impl = const_cast<CertContextImpl*>(Impl(context));
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier use of the context visible before it
    // is deleted. The CertData goes too unless something else still shares it.
    if (impl->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete impl;
    return TRUE;
}

namespace {

// Handles the two-call pattern for flat data. With a 20-byte hash and *size at 16, nothing is
// copied, *size becomes 20 and the call fails with ERROR_MORE_DATA. With a null buffer the same 20
// is reported as success.
BOOL ReportSize(const void* source, DWORD needed, void* data, DWORD* size)
{
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!data) {
        *size = needed;
        return TRUE;
    }
    if (*size < needed) {
        *size = needed;
        SetLastError(ERROR_MORE_DATA);
        return FALSE;
    }
    std::memcpy(data, source, needed);
    *size = needed;
    return TRUE;
}

// Builds one block holding a structure followed by what its pointers point at; pointers are
// recorded as offsets and resolved when the block is copied to its final address.
class Packer {
public:
    // Rounds the current end up to the alignment and returns an offset: with 21 bytes used and
    // alignment 8, (21 + 7) / 8 * 8 gives 24. Padding and new space are zeroed by resize. Growing
    // can move the buffer, which is why offsets are handed out instead of pointers.
    std::size_t Reserve(std::size_t bytes, std::size_t alignment = alignof(std::max_align_t))
    {
        std::size_t offset = (m_bytes.size() + alignment - 1) / alignment * alignment;
        m_bytes.resize(offset + bytes);
        return offset;
    }
    // The source must not lie inside this Packer, because Reserve may move the buffer before the
    // copy. A zero count still returns a usable offset.
    std::size_t AddBytes(const void* bytes, std::size_t count, std::size_t alignment = 1)
    {
        std::size_t offset = Reserve(count, alignment);
        if (count)
            std::memcpy(m_bytes.data() + offset, bytes, count);
        return offset;
    }
    // Copies the terminator too, so "abc" takes 8 bytes, starting on a two-byte boundary.
    std::size_t AddWide(const std::u16string& text)
    {
        return AddBytes(text.c_str(), (text.size() + 1) * sizeof(char16_t), alignof(char16_t));
    }
    std::size_t AddText(const std::string& text) { return AddBytes(text.c_str(), text.size() + 1); }
    // Both arguments are offsets from the start of the block. The field itself keeps its present
    // value until Deliver writes the real address.
    void Point(std::size_t pointerField, std::size_t target) { m_fixups.push_back({ pointerField, target }); }
    // The pointer is valid only until the next Reserve or Add call, so fetch it after the last one
    // or fetch it again.
    template <typename T> T* At(std::size_t offset) { return reinterpret_cast<T*>(m_bytes.data() + offset); }
    DWORD Size() const { return DWORD(m_bytes.size()); }

    // Follows the same size rules as ReportSize. The delivered pointers are absolute addresses
    // within out, so the caller must not move the block to another address and go on using them.
    BOOL Deliver(void* out, DWORD* size)
    {
        if (!size) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        DWORD needed = Size();
        if (!out) {
            *size = needed;
            return TRUE;
        }
        if (*size < needed) {
            *size = needed;
            SetLastError(ERROR_MORE_DATA);
            return FALSE;
        }
        auto* base = static_cast<BYTE*>(out);
        std::memcpy(base, m_bytes.data(), needed);
        // With base at 0x1000, a fixup of 8 and 40 writes the address 0x1028 into the field at
        // 0x1008. memcpy stores it without needing the field to be aligned.
        for (const auto& fixup : m_fixups) {
            void* target = base + fixup.second;
            std::memcpy(base + fixup.first, &target, sizeof target);
        }
        *size = needed;
        return TRUE;
    }

private:
    std::vector<BYTE> m_bytes;
    // Pairs of offsets: the pointer field first, then what it should point at.
    std::vector<std::pair<std::size_t, std::size_t>> m_fixups;
};

} // namespace

BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT context, DWORD propId, void* data, DWORD* size)
{
    if (!context) {
        SetLastError(E_INVALIDARG);
        return FALSE;
    }
    CertData& cert = *Impl(context)->data;
    if (propId == CERT_SHA1_HASH_PROP_ID)
        return ReportSize(cert.sha1.data(), DWORD(cert.sha1.size()), data, size);
    if (propId == CERT_MD5_HASH_PROP_ID) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        X509_digest(cert.x509, EVP_md5(), digest, &length);
        return ReportSize(digest, length, data, size);
    }
    // The hash branches above use data that is fixed once the certificate is filled, so they need
    // no lock. From here the lock is held until the value is copied out, so a setter on another
    // thread can't replace it halfway.
    std::lock_guard<std::mutex> lock(cert.propertyMutex);
    if (propId == CERT_KEY_PROV_INFO_PROP_ID) {
        if (!cert.keyProvInfo) {
            SetLastError(CRYPT_E_NOT_FOUND);
            return FALSE;
        }
        Packer packer;
        // The structure is reserved first so that it lands at offset 0, where the caller will read
        // it.
        std::size_t head = packer.Reserve(sizeof(CRYPT_KEY_PROV_INFO));
        std::size_t container = packer.AddWide(cert.keyProvInfo->container);
        std::size_t provider = packer.AddWide(cert.keyProvInfo->provider);
        // Fetched only now because adding the two strings may have moved the buffer. Fields not
        // assigned below stay zero.
        auto* info = packer.At<CRYPT_KEY_PROV_INFO>(head);
        *info = CRYPT_KEY_PROV_INFO {};
        info->dwProvType = cert.keyProvInfo->provType;
        info->dwFlags = cert.keyProvInfo->flags;
        info->dwKeySpec = cert.keyProvInfo->keySpec;
        packer.Point(head + offsetof(CRYPT_KEY_PROV_INFO, pwszContainerName), container);
        packer.Point(head + offsetof(CRYPT_KEY_PROV_INFO, pwszProvName), provider);
        return packer.Deliver(data, size);
    }
    auto found = cert.otherProperties.find(propId);
    if (found == cert.otherProperties.end()) {
        SetLastError(CRYPT_E_NOT_FOUND);
        return FALSE;
    }
    return ReportSize(found->second.data(), DWORD(found->second.size()), data, size);
}

// Null data removes the property, and removing one that isn't there succeeds. The two hash
// properties are derived from the certificate, so they can't be set.
BOOL CertSetCertificateContextProperty(PCCERT_CONTEXT context, DWORD propId, DWORD, const void* data)
{
    if (!context || propId == CERT_SHA1_HASH_PROP_ID || propId == CERT_MD5_HASH_PROP_ID || propId == 0) {
        SetLastError(E_INVALIDARG);
        return FALSE;
    }
    const CertContextImpl* impl = Impl(context);
    CertData& cert = *impl->data;
    // The read-only flag blocks changes for store kinds other than Memory and File. A context
    // without a store is not restricted.
    if (impl->store && impl->store->readOnly && impl->store->kind != StoreImpl::Kind::Memory
        && impl->store->kind != StoreImpl::Kind::File) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(cert.propertyMutex);
        if (propId == CERT_KEY_PROV_INFO_PROP_ID) {
            if (!data) {
                cert.keyProvInfo.reset();
            } else {
                auto* given = static_cast<const CRYPT_KEY_PROV_INFO*>(data);
                // Built as a local value and assigned in one step, replacing any earlier info as a
                // whole. A null name leaves the matching string at its default.
                KeyProvInfo info;
                if (given->pwszContainerName)
                    info.container = given->pwszContainerName;
                if (given->pwszProvName)
                    info.provider = given->pwszProvName;
                info.provType = given->dwProvType;
                info.flags = given->dwFlags;
                info.keySpec = given->dwKeySpec;
                cert.keyProvInfo = info;
            }
        } else if (!data) {
            cert.otherProperties.erase(propId);
        } else {
            auto* blob = static_cast<const CRYPT_DATA_BLOB*>(data);
            // A length without a pointer is refused. A zero length is accepted and stores an empty
            // value, which a later read finds, unlike a removed property.
            if (blob->cbData && !blob->pbData) {
                SetLastError(E_INVALIDARG);
                return FALSE;
            }
            cert.otherProperties[propId].assign(blob->pbData, blob->pbData + blob->cbData);
        }
    }
    // Runs after the inner block has ended, so propertyMutex is no longer held by this call while
    // the store persists the change.
    if (impl->store && !impl->store->PersistProperties(cert))
        return FALSE;
    return TRUE;
}

namespace {

// The keys differ in places from OpenSSL's own short names: state is S, not ST, and given name is
// G, not GN. Null means there is no short key, and RenderName then writes the OID.
const char* ShortKey(int nid)
{
    switch (nid) {
    case NID_commonName: return "CN";
    case NID_localityName: return "L";
    case NID_organizationName: return "O";
    case NID_organizationalUnitName: return "OU";
    case NID_countryName: return "C";
    case NID_stateOrProvinceName: return "S";
    case NID_streetAddress: return "STREET";
    case NID_title: return "T";
    case NID_givenName: return "G";
    case NID_initials: return "I";
    case NID_surname: return "SN";
    case NID_domainComponent: return "DC";
    case NID_pkcs9_emailAddress: return "E";
    case NID_serialNumber: return "SERIALNUMBER";
    case NID_description: return "Description";
    case NID_postalCode: return "PostalCode";
    case NID_postOfficeBox: return "POBox";
    case NID_dnQualifier: return "dnQualifier";
    default: return nullptr;
    }
}

bool NeedsQuotes(const std::string& value)
{
    // Must come first, because front and back are undefined on an empty string. Spaces inside a
    // value need no quotes: "Acme Ltd" stays bare, while "Acme, Ltd" is quoted for its comma.
    if (value.empty())
        return false;
    if (value.front() == ' ' || value.back() == ' ')
        return true;
    return value.find_first_of(",+=\"\n\r<>#;") != std::string::npos;
}

std::string EntryValue(const X509_NAME_ENTRY* entry)
{
    const ASN1_STRING* data = X509_NAME_ENTRY_get_data(entry);
    unsigned char* utf8 = nullptr;
    // Converts whichever string type the entry uses to UTF-8 in a buffer OpenSSL allocates. A
    // negative length means no conversion was possible, and the raw content is shown as hex
    // instead, so bytes 01 AB become "#01AB".
    int length = ASN1_STRING_to_UTF8(&utf8, data);
    if (length >= 0) {
        std::string text(reinterpret_cast<char*>(utf8), std::size_t(length));
        OPENSSL_free(utf8);
        // A NUL inside a name value would cut the rendered text short; show it as a byte.
        for (char& c : text)
            if (c == 0)
                c = '?';
        return text;
    }
    const unsigned char* bytes = ASN1_STRING_get0_data(data);
    std::vector<BYTE> raw(bytes, bytes + ASN1_STRING_length(data));
    // GCC 12 reports an overlap in its own string code here that cannot happen.
#if __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    return "#" + HexUpper(raw);
#if __GNUC__ == 12
#pragma GCC diagnostic pop
#endif
}

std::string RenderName(const X509_NAME* name, DWORD strType)
{
    // The low 16 bits choose the form, and the higher bits are independent flags.
    DWORD form = strType & 0xFFFF;
    bool reverse = (strType & CERT_NAME_STR_REVERSE_FLAG) != 0;
    bool quoting = (strType & CERT_NAME_STR_NO_QUOTING_FLAG) == 0;
    const char* rdnSeparator = (strType & CERT_NAME_STR_SEMICOLON_FLAG) ? "; " : ", ";
    int count = X509_NAME_entry_count(name);

    // Entries grouped by relative name.
    std::vector<std::vector<const X509_NAME_ENTRY*>> groups;
    int lastSet = -1;
    for (int i = 0; i < count; ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        int set = X509_NAME_ENTRY_set(entry);
        // Entries with the same set number belong to one relative name. Set numbers 0, 1, 1, 2
        // give three groups, and the middle one is later joined with " + ".
        if (groups.empty() || set != lastSet)
            groups.emplace_back();
        groups.back().push_back(entry);
        lastSet = set;
    }
    // Reversing whole groups changes the order of relative names but keeps the entries within each
    // one in place.
    if (reverse)
        std::reverse(groups.begin(), groups.end());

    std::string out;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (g)
            out += rdnSeparator;
        for (std::size_t e = 0; e < groups[g].size(); ++e) {
            if (e)
                out += " + ";
            const X509_NAME_ENTRY* entry = groups[g][e];
            const ASN1_OBJECT* object = X509_NAME_ENTRY_get_object(entry);
            if (form != CERT_SIMPLE_NAME_STR) {
                char oid[128];
                if (OBJ_obj2txt(oid, sizeof oid, object, 1) <= 0)
                    oid[0] = 0;
                // The simple form skips this block and writes values only. The X.500 form writes
                // "CN=" for a known attribute and "OID." plus the dotted number for others; the
                // remaining forms write the bare dotted number.
                const char* key = form == CERT_X500_NAME_STR ? ShortKey(OBJ_obj2nid(object)) : nullptr;
                if (key)
                    out += key;
                else if (form == CERT_X500_NAME_STR)
                    out += std::string("OID.") + oid;
                else
                    out += oid;
                out += '=';
            }
            std::string value = EntryValue(entry);
            if (quoting && NeedsQuotes(value)) {
                out += '"';
                for (char c : value) {
                    // A quote inside a quoted value is doubled, so a"b comes out as "a""b".
                    if (c == '"')
                        out += '"';
                    out += c;
                }
                out += '"';
            } else {
                out += value;
            }
        }
    }
    return out;
}

} // namespace

// A null, empty or unparsable name renders as an empty string, so the smallest result is 1. Both
// the needed size and the returned count include the terminator.
DWORD CertNameToStrA(DWORD, const CERT_NAME_BLOB* name, DWORD strType, char* text, DWORD capacity)
{
    OpenSslErrorScope openSslErrors;
    std::string rendered;
    if (name && name->pbData && name->cbData && name->cbData < 0x7FFFFFFF) {
        const unsigned char* cursor = name->pbData;
        X509_NAME* parsed = d2i_X509_NAME(nullptr, &cursor, long(name->cbData));
        if (parsed) {
            rendered = RenderName(parsed, strType);
            X509_NAME_free(parsed);
        }
    }
    DWORD needed = DWORD(rendered.size() + 1);
    if (!text || capacity == 0)
        return needed;
    // Keeps one byte for the terminator. "CN=abc" needs 7; with a capacity of 4 it copies "CN=",
    // adds the terminator and returns 4, so the output is cut short but still ends properly.
    DWORD copy = std::min<DWORD>(capacity - 1, DWORD(rendered.size()));
    std::memcpy(text, rendered.data(), copy);
    text[copy] = 0;
    return copy + 1;
}

namespace {

enum class DecodeKind { None, KeyUsage, AltName, EnhancedKeyUsage };

// The argument is either a small integer passed as a pointer or a real OID string, so both are
// mapped to one kind here and the decoder needn't care which was given.
DecodeKind KindOf(LPCSTR structType)
{
    auto numeric = reinterpret_cast<UINT_PTR>(structType);
    if (numeric == reinterpret_cast<UINT_PTR>(X509_KEY_USAGE))
        return DecodeKind::KeyUsage;
    if (numeric == reinterpret_cast<UINT_PTR>(X509_ALTERNATE_NAME))
        return DecodeKind::AltName;
    if (numeric == reinterpret_cast<UINT_PTR>(X509_ENHANCED_KEY_USAGE))
        return DecodeKind::EnhancedKeyUsage;
    // Must come before the strcmp calls: a value this small is an identifier, not an address, and
    // reading it as a string would crash.
    if (numeric <= 0xFFFF)
        return DecodeKind::None;
    if (!std::strcmp(structType, szOID_KEY_USAGE))
        return DecodeKind::KeyUsage;
    if (!std::strcmp(structType, szOID_SUBJECT_ALT_NAME2) || !std::strcmp(structType, "2.5.29.18"))
        return DecodeKind::AltName;
    if (!std::strcmp(structType, szOID_ENHANCED_KEY_USAGE))
        return DecodeKind::EnhancedKeyUsage;
    return DecodeKind::None;
}

// Each byte becomes one UTF-16 unit with the same value. The callers pass IA5 strings, whose
// characters are single bytes, so no decoding is needed.
std::u16string WidenAscii(const ASN1_STRING* text)
{
    std::u16string out;
    const unsigned char* bytes = ASN1_STRING_get0_data(text);
    int length = ASN1_STRING_length(text);
    out.reserve(std::size_t(length));
    for (int i = 0; i < length; ++i)
        out += char16_t(bytes[i]);
    return out;
}

BOOL BadEncoding()
{
    SetLastError(CRYPT_E_ASN1_BADTAG);
    return FALSE;
}

} // namespace

// Parses with OpenSSL, copies the result into a Packer, frees the parsed object and then delivers.
// The output therefore never points into OpenSSL memory or the input, and the size-only call does
// the same full parse.
BOOL CryptDecodeObject(DWORD, LPCSTR structType, const BYTE* encoded, DWORD encodedSize, DWORD, void* out,
    DWORD* outSize)
{
    OpenSslErrorScope openSslErrors;
    DecodeKind kind = KindOf(structType);
    if (kind == DecodeKind::None) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (!encoded || encodedSize == 0 || encodedSize > 0x7FFFFFFF)
        return BadEncoding();
    const unsigned char* cursor = encoded;
    const unsigned char* end = encoded + encodedSize;
    Packer packer;

    if (kind == DecodeKind::KeyUsage) {
        ASN1_BIT_STRING* bits = d2i_ASN1_BIT_STRING(nullptr, &cursor, long(encodedSize));
        // Bytes left over after the value count as a bad encoding. The free functions accept null,
        // so one branch serves both failures.
        if (!bits || cursor != end) {
            ASN1_BIT_STRING_free(bits);
            return BadEncoding();
        }
        std::size_t head = packer.Reserve(sizeof(CRYPT_BIT_BLOB));
        int length = ASN1_STRING_length(bits);
        // Through unsigned: GCC 14 takes a negative int for a size near 2^64 (-Wstringop-overflow);
        // a parsed string's length is never negative.
        std::size_t content = packer.AddBytes(ASN1_STRING_get0_data(bits), std::size_t(unsigned(length)));
        auto* blob = packer.At<CRYPT_BIT_BLOB>(head);
        blob->cbData = DWORD(length);
        blob->pbData = nullptr;
        // When the flag is set, OpenSSL keeps the number of unused bits in the low three bits of
        // flags. The encoding 03 02 05 A0 gives one content byte, A0, with 5 unused bits.
        blob->cUnusedBits = (bits->flags & ASN1_STRING_FLAG_BITS_LEFT) ? DWORD(bits->flags & 7) : 0;
        if (length)
            packer.Point(head + offsetof(CRYPT_BIT_BLOB, pbData), content);
        ASN1_BIT_STRING_free(bits);
        return packer.Deliver(out, outSize);
    }

    if (kind == DecodeKind::EnhancedKeyUsage) {
        EXTENDED_KEY_USAGE* usage = d2i_EXTENDED_KEY_USAGE(nullptr, &cursor, long(encodedSize));
        if (!usage || cursor != end) {
            EXTENDED_KEY_USAGE_free(usage);
            return BadEncoding();
        }
        int count = sk_ASN1_OBJECT_num(usage);
        std::size_t head = packer.Reserve(sizeof(CERT_ENHKEY_USAGE));
        // The pointer array is reserved before the strings so that its slots stay contiguous. With
        // count at zero one slot is still reserved, but nothing points at it and the result's
        // array pointer stays null.
        std::size_t array = packer.Reserve(sizeof(char*) * std::size_t(count ? count : 1));
        for (int i = 0; i < count; ++i) {
            char oid[128];
            if (OBJ_obj2txt(oid, sizeof oid, sk_ASN1_OBJECT_value(usage, i), 1) <= 0)
                oid[0] = 0;
            std::size_t text = packer.AddText(oid);
            // Slot i lies i pointer sizes into the array: with the array at 16 and 8-byte
            // pointers, slot 2 is at offset 32.
            packer.Point(array + sizeof(char*) * std::size_t(i), text);
        }
        auto* result = packer.At<CERT_ENHKEY_USAGE>(head);
        result->cUsageIdentifier = DWORD(count);
        result->rgpszUsageIdentifier = nullptr;
        if (count)
            packer.Point(head + offsetof(CERT_ENHKEY_USAGE, rgpszUsageIdentifier), array);
        EXTENDED_KEY_USAGE_free(usage);
        return packer.Deliver(out, outSize);
    }

    // The other kinds have returned by now, so what remains is a list of alternative names.
    GENERAL_NAMES* names = d2i_GENERAL_NAMES(nullptr, &cursor, long(encodedSize));
    if (!names || cursor != end) {
        GENERAL_NAMES_free(names);
        return BadEncoding();
    }
    int count = sk_GENERAL_NAME_num(names);
    std::size_t head = packer.Reserve(sizeof(CERT_ALT_NAME_INFO));
    std::size_t array = packer.Reserve(sizeof(CERT_ALT_NAME_ENTRY) * std::size_t(count ? count : 1));
    for (int i = 0; i < count; ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        std::size_t entryOffset = array + sizeof(CERT_ALT_NAME_ENTRY) * std::size_t(i);
        DWORD choice = 0;
        std::size_t text = 0;
        bool hasText = false;
        std::vector<BYTE> blob;
        switch (name->type) {
        case GEN_OTHERNAME: choice = CERT_ALT_NAME_OTHER_NAME; break;
        case GEN_EMAIL: choice = CERT_ALT_NAME_RFC822_NAME; break;
        case GEN_DNS: choice = CERT_ALT_NAME_DNS_NAME; break;
        case GEN_X400: choice = 4; break;
        case GEN_DIRNAME: choice = CERT_ALT_NAME_DIRECTORY_NAME; break;
        case GEN_EDIPARTY: choice = 6; break;
        case GEN_URI: choice = CERT_ALT_NAME_URL; break;
        case GEN_IPADD: choice = CERT_ALT_NAME_IP_ADDRESS; break;
        case GEN_RID: choice = CERT_ALT_NAME_REGISTERED_ID; break;
        default: break;
        }
        // Email, DNS and URI names go out as wide text. An IP address goes out as its raw bytes,
        // four for IPv4, and a directory name as its DER encoding, which CertNameToStrA can
        // render.
        if (name->type == GEN_EMAIL || name->type == GEN_DNS || name->type == GEN_URI) {
            text = packer.AddWide(WidenAscii(name->d.ia5));
            hasText = true;
        } else if (name->type == GEN_IPADD) {
            const unsigned char* bytes = ASN1_STRING_get0_data(name->d.ip);
            blob.assign(bytes, bytes + ASN1_STRING_length(name->d.ip));
        } else if (name->type == GEN_DIRNAME) {
            blob = EncodeName(name->d.directoryName);
        }
        std::size_t blobOffset = blob.empty() ? 0 : packer.AddBytes(blob.data(), blob.size());
        // Looked up again for each entry, after its text or blob was added, because adding may
        // have moved the array.
        auto* entry = packer.At<CERT_ALT_NAME_ENTRY>(entryOffset);
        *entry = CERT_ALT_NAME_ENTRY { choice, nullptr, { DWORD(blob.size()), nullptr } };
        if (hasText)
            packer.Point(entryOffset + offsetof(CERT_ALT_NAME_ENTRY, pwszText), text);
        // The field sits inside a nested structure, so the two offsets are added. A blobOffset of
        // 0 for an empty blob is a placeholder that is never used.
        if (!blob.empty())
            packer.Point(entryOffset + offsetof(CERT_ALT_NAME_ENTRY, Blob) + offsetof(CRYPT_DATA_BLOB, pbData), blobOffset);
    }
    auto* info = packer.At<CERT_ALT_NAME_INFO>(head);
    info->cAltEntry = DWORD(count);
    info->rgAltEntry = nullptr;
    if (count)
        packer.Point(head + offsetof(CERT_ALT_NAME_INFO, rgAltEntry), array);
    GENERAL_NAMES_free(names);
    return packer.Deliver(out, outSize);
}

// Returns a pointer into the caller's array, so it lives no longer than that array. The first
// match wins, and entries without an OID are skipped.
PCERT_EXTENSION CertFindExtension(LPCSTR objectId, DWORD count, CERT_EXTENSION* extensions)
{
    if (!objectId || !extensions)
        return nullptr;
    for (DWORD i = 0; i < count; ++i)
        if (extensions[i].pszObjId && !std::strcmp(extensions[i].pszObjId, objectId))
            return &extensions[i];
    return nullptr;
}

// Compares the encodings byte for byte, so names that read alike but differ in letter case or
// string type are unequal. Two empty names are equal, and their pointers are not read.
BOOL CertCompareCertificateName(DWORD, const CERT_NAME_BLOB* first, const CERT_NAME_BLOB* second)
{
    if (!first || !second || first->cbData != second->cbData)
        return FALSE;
    return first->cbData == 0 || std::memcmp(first->pbData, second->pbData, first->cbData) == 0;
}

// Returns -1 before the period, 0 within it and 1 after it, with both ends included. For a period
// of 100 to 200 ticks, 99 gives -1, 100 and 200 give 0, and 201 gives 1. Null info counts as
// expired.
LONG CertVerifyTimeValidity(const FILETIME* time, const CERT_INFO* info)
{
    if (!info)
        return 1;
    // Declared outside the if because time may point at it until the end of the function.
    FILETIME now;
    if (!time) {
        GetSystemTimeAsFileTime(&now);
        time = &now;
    }
    ULONGLONG at = FileTimeToTicks(*time);
    if (at < FileTimeToTicks(info->NotBefore))
        return -1;
    if (at > FileTimeToTicks(info->NotAfter))
        return 1;
    return 0;
}
