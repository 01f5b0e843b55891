/*
 * Signs, verifies, encrypts and decrypts PKCS#7 messages through the Windows CryptoAPI message
 * functions. The platform is mostly asked twice for a result, first for its size and then for its
 * bytes. Signing and encrypting acquire a provider and default algorithms when none are set and
 * keep them in the object, so SelectCsp and the setters have to be called first if they are to
 * count. Verification lets the platform look for the signer's certificate by itself, then retries
 * with a callback that searches the stores named by GetStoreSpecs.
 */
#include "components/crypto/TV_Crypt.h"

#include "components/crypto/CertChain.h"
#include "components/crypto/Certificate.h"
#include "components/crypto/CertificateStore.h"
#include "components/crypto/CryptoSettings2.h"
#include "components/crypto/CryptoSP.h"
#include "components/foundation/DataBuffer.h"
#include "components/foundation/ExtPtrArray.h"
#include "components/foundation/LogBase.h"
#include "platform/base/LastError.h"
#include "platform/base/ProcessInfo.h"
#include "platform/crypto/CertContext.h"
#include "platform/crypto/CertStore.h"
#include "platform/crypto/CryptErrorText.h"
#include "platform/crypto/CryptMsg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Limits how many positions of a chain are put into a signature: of a chain of 25 certificates,
// the first 20 are considered.
constexpr int kMaxMessageCertificates = 20;

// The platform's text for an error without its line end.
std::string Message(DWORD code)
{
    std::string text = CryptErrorText(code);
    // System texts usually end in a carriage return and a line feed, so one removal is not enough.
    // Without the line end, the text can follow a step name on one log line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// Lower-case digits without leading zeros: 255 gives "0xff" or "ff". Eight digits, the prefix and
// the terminator need 11 characters, so the buffer suffices for a 32-bit value.
std::string Hex(DWORD value, bool prefix)
{
    char text[16];
    std::snprintf(text, sizeof text, prefix ? "0x%x" : "%x", value);
    return text;
}

// Signer lookup over the configured stores, by issuer and serial number.
PCCERT_CONTEXT FromConfiguredStores(void* owner, DWORD, PCERT_INFO id, HCERTSTORE)
{
    // The owner is what the verifying methods put into pvGetArg, which is their own object.
    auto* crypt = static_cast<TV_Crypt*>(owner);
    ExtPtrArray specs;
    crypt->GetStoreSpecs(specs);
    PCCERT_CONTEXT found = nullptr;
    // The first store that knows the certificate ends the search, so the order of GetStoreSpecs
    // decides. Each store object goes away at the end of its turn, so the context it gave has to
    // remain valid without it.
    for (int i = 0; i < specs.GetCount() && !found; ++i) {
        std::unique_ptr<CertificateStore> store(specs.GetAtAs<CertStoreSpec>(i)->Open(true, nullptr));
        if (store)
            found = store->GetSubjectCertificate(id);
    }
    // GetStoreSpecs allocated these for its caller, so they are released here, after the last
    // store was opened.
    specs.DeleteAll();
    return found;
}

// Signer callback for Decrypt. It offers the held certificate whatever issuer and serial number
// are asked for. The context is duplicated because the platform frees the one it receives, while
// the Certificate keeps its own reference.
PCCERT_CONTEXT FromHeldCertificate(void* held, DWORD, PCERT_INFO, HCERTSTORE)
{
    return CertDuplicateCertificateContext(static_cast<const Certificate*>(held)->GetContext());
}

// Passes ownership of a context to the caller's slot. The verifying and decrypting methods use it
// so that a context is neither lost nor freed twice.
void HandOver(PCCERT_CONTEXT context, Certificate** out)
{
    // Without a context the slot keeps what it had, so a caller should start it at null to tell
    // whether a certificate came back.
    if (!context)
        return;
    // The caller does not want the certificate, but the reference is still ours to release.
    if (!out) {
        CertFreeCertificateContext(context);
        return;
    }
    // The earlier occupant is deleted, so on entry the slot must hold null or a heap object that
    // the caller owns.
    delete *out;
    *out = new Certificate(context, Certificate::Reference::Adopt);
}

} // namespace

TV_Crypt::TV_Crypt()
{
    // If the user name can't be read, m_user stays empty and the object counts as one for an
    // ordinary account.
    char user[400];
    DWORD size = sizeof user;
    if (GetUserNameA(user, &size))
        m_user.SetText(user);
    // Internet Information Services uses accounts with these prefixes. For them, GetStoreSpecs
    // leaves out the library store and the address book.
    m_machineKeySet = m_user.BeginsWith("IWAM_") || m_user.BeginsWith("IUSR_");
}

TV_Crypt::~TV_Crypt()
{
    // These four were adopted by the setters, SelectCsp or EnsureProvider. Nobody else may delete
    // them.
    delete m_certificate;
    delete m_provider;
    delete m_hash;
    delete m_encryption;
}

// Takes ownership of the certificate. Null is accepted and drops the held one, after which Decrypt
// leaves the signer lookup to the platform.
void TV_Crypt::SetCertificate(Certificate* certificate)
{
    // Setting the same object again must do nothing, since it would otherwise be deleted and then
    // kept.
    if (certificate == m_certificate)
        return;
    delete m_certificate;
    m_certificate = certificate;
}

// Takes ownership as SetCertificate does, but null is ignored and the current algorithm stays.
// Sign relies on this when it passes on the provider's default without testing it.
void TV_Crypt::SetHashAlgorithm(CryptoAlg* algorithm)
{
    if (!algorithm || algorithm == m_hash)
        return;
    delete m_hash;
    m_hash = algorithm;
}

// Follows the rules of SetHashAlgorithm: ownership moves here and null changes nothing.
// EncryptMessage depends on the latter when the provider has no default cipher.
void TV_Crypt::SetEncryptionAlgorithm(CryptoAlg* algorithm)
{
    if (!algorithm || algorithm == m_encryption)
        return;
    delete m_encryption;
    m_encryption = algorithm;
}

// Replaces the provider, and those algorithms that the settings name, with the caller's
// preferences. There is no return value: if acquiring fails, the reason is logged and the earlier
// provider and algorithms stay in use.
void TV_Crypt::SelectCsp(const CryptoSettings2& settings, bool verifyContext, LogBase* log)
{
    LogNull none;
    LogBase& out = log ? *log : none;
    // An empty setting is passed on as a null pointer and not as an empty name.
    const char* providerName = settings.m_providerName.GetLength() ? settings.m_providerName.GetText() : nullptr;
    const char* container = settings.m_keyContainerName.GetLength() ? settings.m_keyContainerName.GetText() : nullptr;
    CryptoSP* provider = SmartAcquireCSP(providerName, container, verifyContext, settings.m_machineKeySet, out, false);
    if (!provider) {
        // The error code is read before anything else is logged, since later calls may overwrite
        // the thread's last error.
        out.LogError(Message(GetLastError()).c_str());
        out.LogError("Cannot create CSP according to preferences.");
        out.LogData("provider", settings.m_providerName.GetText());
        out.LogData("keyContainer", settings.m_keyContainerName.GetText());
        out.LogDataInt("machineKeyset", settings.m_machineKeySet ? 1 : 0);
        out.LogDataHex("providerType", std::uint32_t(settings.m_providerType));
        out.LogError("No CSP created.");
        return;
    }
    // The old provider goes only once the new one exists. Algorithms chosen earlier are kept
    // unless the settings below name others.
    delete m_provider;
    m_provider = provider;
    // An empty name leaves the current hash alone. A name the provider does not know falls back to
    // its default hash.
    if (settings.m_hashAlgorithm.GetLength()) {
        CryptoAlg* hash = m_provider->FindHashAlgorithm(settings.m_hashAlgorithm.GetText());
        if (!hash)
            hash = m_provider->DefaultHashAlgorithm();
        if (hash)
            SetHashAlgorithm(hash);
        else
            out.LogInfo("No hash algorithm found in requested CSP");
    }
    if (settings.m_encryptionAlgorithm.GetLength()) {
        CryptoAlg* cipher = m_provider->FindEncryptionAlgorithm(settings.m_encryptionAlgorithm.GetText());
        // Recorded before the default takes the place of the missing cipher, so that
        // RequestedEncryptionMissing can still report the substitution. With no cipher named in
        // the settings, the flag keeps its value.
        m_encryptionMissing = !cipher;
        if (!cipher) {
            out.LogError("Failed to get requested encryption algorithm");
            out.LogData("requested_algorithm", settings.m_encryptionAlgorithm.GetText());
            cipher = m_provider->DefaultEncryptionAlgorithm();
        }
        // Neither the requested cipher nor a default exists. The cipher set earlier, if there is
        // one, remains.
        if (!cipher) {
            out.LogInfo("No encryption algorithm found in requested CSP");
            return;
        }
        out.LogData("using_algorithm", cipher->m_name.GetText());
        SetEncryptionAlgorithm(cipher);
    }
}

// Appends newly allocated specs, which the caller must delete. Their order is the search order of
// the methods that use them: local machine, library store, address book, current user.
void TV_Crypt::GetStoreSpecs(ExtPtrArray& out) const
{
    // Takes the CertStoreSpec method that turns a fresh spec into one of the known locations.
    auto add = [&](void (CertStoreSpec::*set)()) {
        auto* spec = new CertStoreSpec;
        (spec->*set)();
        out.Append(spec);
    };
    add(&CertStoreSpec::SetLocalMachine);
    // With the machine key set, two specs are appended instead of four.
    if (!m_machineKeySet) {
        add(&CertStoreSpec::SetLibraryStore);
        add(&CertStoreSpec::SetAddressBook);
    }
    add(&CertStoreSpec::SetCurrentUser);
}

// Keeps a provider that is already there, whether it came from SelectCsp or an earlier operation.
// The verifyContext argument therefore matters only for the call that really acquires one.
bool TV_Crypt::EnsureProvider(bool verifyContext, LogBase& log)
{
    if (m_provider)
        return true;
    m_provider = AcquireCSP(nullptr, m_user.GetText(), verifyContext, false, log);
    if (m_provider)
        return true;
    log.LogData("logged_on_user", m_user.GetText());
    log.LogError("Failed to get Cryptographic Service Provider");
    return false;
}

// Searches the stores for a certificate matching the address and returns it to the caller, who
// owns it, or null. The description is changed only on a hit and then names the store it came
// from.
Certificate* TV_Crypt::FindSignerCertByEmail(const char* address, torvane::StringBuffer& description, LogBase* log)
{
    ExtPtrArray specs;
    GetStoreSpecs(specs);
    Certificate* found = nullptr;
    // The stores are all tried without expired certificates before expired ones are allowed. With
    // an expired match in the first store and a current one in the last, the current one is
    // returned.
    for (bool allowExpired : { false, true }) {
        for (int i = 0; i < specs.GetCount() && !found; ++i) {
            std::unique_ptr<CertificateStore> store(specs.GetAtAs<CertStoreSpec>(i)->Open(true, log));
            // The assignment inside the condition is intended: a store that can't be opened and
            // one without a match are both skipped.
            if (!store || !(found = store->FindByNameOrEmail(address, allowExpired)))
                continue;
            description.Clear();
            store->Describe(description);
        }
        if (found)
            break;
    }
    specs.DeleteAll();
    return found;
}

// Common body of the attached and detached signatures; the flag selects the log texts and the form
// the platform produces. The certificate must not be null, which both callers check. The signature
// is appended to out, so emptying it is the caller's task.
bool TV_Crypt::Sign(const Certificate* certificate, const unsigned char* data, unsigned length, bool detached,
    DataBuffer& out, LogBase& log)
{
    const char* step = detached ? "createDetachedSignature" : "createAttachedSignature";
    torvane::StringBuffer subject;
    certificate->GetSubjectDN(subject);
    log.LogInfo(detached ? "creating detached digital signature" : "creating attached digital signature");
    log.LogData("cert_subject", subject.GetText());
    // Signing needs the private key, hence no verify-only context. The provider serves here for
    // its name and its default hash; CryptSignMessage finds the key through the certificate.
    if (!EnsureProvider(false, log)) {
        log.LogError((std::string(step) + ".csp: " + Message(GetLastError())).c_str());
        return false;
    }
    log.LogData("csp", m_provider->GetProviderName());
    // A hash chosen through SelectCsp or SetHashAlgorithm has precedence. The default adopted here
    // stays for later signatures.
    if (!m_hash)
        SetHashAlgorithm(m_provider->DefaultHashAlgorithm());
    torvane::StringBuffer hashOid;
    if (m_hash) {
        if (m_hash->GetOid(hashOid)) {
            log.LogData("hash_alg", m_hash->m_name.GetText());
        } else {
            log.LogError(detached ? "Unsupported hash algorithm.  Please contact Torvane Software for support."
                                  : "Unsupported hash algorithm.  Please contact Torvane Software for support");
            log.LogData("alg_name", m_hash->m_name.GetText());
        }
        log.LogDataInt("alg_bits", int(m_hash->m_bitLength));
    } else {
        // Reached when the provider has no default hash either. It is logged as an error, yet
        // signing goes on with the identifier of SHA-1.
        log.LogError("No hash algorithm was specified.");
        hashOid.SetText(szOID_OIWSEC_sha1);
    }
    log.LogData("hashOid", hashOid.GetText());

    std::vector<PCCERT_CONTEXT> certificates;
    // Declared outside the branch because the list above holds contexts that were taken from the
    // chain and are used until the signing calls are done.
    CertChain chain;
    if (m_includeChain) {
        if (detached)
            log.LogInfo(m_chainForEmail ? "Building cert chain for email." : "Building cert chain.");
        if (m_chainForEmail)
            chain.BuildForEmail(*certificate, log);
        else
            chain.Build(*certificate, nullptr, log);
        // A chain of one holds nothing beyond a single certificate, so it is left to the fallback
        // below. A chain of three gives three entries.
        for (int i = 0; chain.GetCount() >= 2 && i < chain.GetCount() && i < kMaxMessageCertificates; ++i)
            if (PCCERT_CONTEXT context = chain.GetContextAt(i))
                certificates.push_back(context);
    } else if (detached) {
        log.LogInfo("Not including cert chain.");
    }
    // The message carries at least the signer's own certificate, so that a receiver can find it
    // without a store.
    if (certificates.empty())
        certificates.push_back(certificate->GetContext());
    // The list may hold a null context by now, so this test has to come before the list is given
    // to the platform.
    if (!certificate->GetContext()) {
        if (detached)
            log.LogError("NULL Torvane cert handle!");
        return false;
    }
    if (detached)
        log.LogDataInt("numberOfCerts", int(certificates.size()));

    CRYPT_ATTRIBUTE signingTime { const_cast<char*>(szOID_RSA_signingTime), 0, nullptr };
    CRYPT_SIGN_MESSAGE_PARA para {};
    para.cbSize = sizeof para;
    para.dwMsgEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    para.pSigningCert = certificate->GetContext();
    // The structure only points at the identifier, the certificate list and the attribute. These
    // locals must stay unchanged until the second signing call has returned.
    para.HashAlgorithm.pszObjId = const_cast<char*>(hashOid.GetText());
    para.cMsgCert = DWORD(certificates.size());
    para.rgpMsgCert = certificates.data();
    para.cAuthAttr = 1;
    para.rgAuthAttr = &signingTime;
    // The platform takes the data as arrays of blocks and lengths; here there is one block.
    const BYTE* blocks[] = { data };
    DWORD sizes[] = { length };
    DWORD size = 0;
    // Without an output buffer the call reports how many bytes to reserve.
    if (!CryptSignMessage(&para, detached, 1, blocks, sizes, nullptr, &size)) {
        DWORD error = GetLastError();
        std::string text = Message(error);
        if (!detached) {
            log.LogError(("createAttachedSignature.2: " + text).c_str());
            return false;
        }
        // An invalid handle at this point is reported as a missing private key, which tells a user
        // more than the platform's text does.
        if (error == ERROR_INVALID_HANDLE)
            text = "The private key for this certificate does not exist or cannot be found.";
        else
            text = "createDetachedSignature.11: " + text;
        log.LogError(text.c_str());
        log.LogData("error_code", Hex(error, true).c_str());
        return false;
    }
    std::vector<BYTE> signature(size);
    if (!CryptSignMessage(&para, detached, 1, blocks, sizes, signature.data(), &size)) {
        log.LogError(((detached ? "createDetachedSignature.2: " : "createAttachedSignature.3: ") + Message(GetLastError())).c_str());
        return false;
    }
    // The first call may report more than is needed and the second sets the real length, so size
    // is used here and not the vector's length.
    return out.Append(signature.data(), size);
}

// Checks the arguments and lets Sign do the work. The caller owns the returned buffer; null means
// failure. The data pointer must not be null even when the length is 0.
DataBuffer* TV_Crypt::CreateDetachedSignature(const Certificate* certificate, const unsigned char* data, unsigned length,
    LogBase* log)
{
    // Takes the place of a missing log, so the code below can write to one without testing for
    // null.
    LogNull none;
    LogBase& out = log ? *log : none;
    if (!certificate) {
        out.LogError("createDetachedSignature.3: certificate param is null");
        return nullptr;
    }
    if (!data) {
        out.LogError("createDetachedSignature.3: data param is null");
        return nullptr;
    }
    // Held by a smart pointer so that a failed signature frees the buffer.
    auto signature = std::make_unique<DataBuffer>();
    if (!Sign(certificate, data, length, true, *signature, out))
        return nullptr;
    return signature.release();
}

bool TV_Crypt::CreateAttachedSignature(const Certificate* certificate, const unsigned char* data, unsigned length,
    DataBuffer& result, LogBase* log)
{
    LogNull none;
    LogBase& out = log ? *log : none;
    // Emptied before the arguments are checked, so that an old result can't be mistaken for a new
    // one. The data must therefore not lie inside this buffer.
    result.Empty();
    if (!certificate) {
        out.LogError("createAttachedSignature.1: certificate param is null");
        return false;
    }
    if (!data) {
        out.LogError("createAttachedSignature.1: data param is null");
        return false;
    }
    return Sign(certificate, data, length, false, result, out);
}

// Finds a certificate for the address, then signs with it. A certificate that was found but could
// not sign does not end the search; the next store is tried. The caller owns the returned buffer.
DataBuffer* TV_Crypt::CreateDetachedSignatureForEmail(const char* address, const unsigned char* data, unsigned length,
    LogBase* log)
{
    LogNull none;
    LogBase& out = log ? *log : none;
    if (!data) {
        out.LogError("createDetachedSignature.10: data param is null");
        return nullptr;
    }
    if (!address) {
        out.LogError("createDetachedSignature.1: Email address is NULL");
        return nullptr;
    }
    if (!*address) {
        out.LogError("createDetachedSignature.2: Email address is empty");
        return nullptr;
    }
    ExtPtrArray specs;
    GetStoreSpecs(specs);
    DataBuffer* signature = nullptr;
    // The first pass asks the stores for an e-mail signer. Only if that yields no signature does
    // the second accept a match by name or address.
    for (int pass = 1; pass <= 2 && !signature; ++pass) {
        for (int i = 0; i < specs.GetCount() && !signature; ++i) {
            std::unique_ptr<CertificateStore> store(specs.GetAtAs<CertStoreSpec>(i)->Open(true, nullptr));
            if (!store)
                continue;
            std::unique_ptr<Certificate> found;
            // Expired certificates are allowed store by store, unlike in FindSignerCertByEmail. An
            // expired match in the first store is thus tried before a current one in the second.
            for (bool allowExpired : { false, true }) {
                if (!found)
                    found.reset(pass == 1 ? store->FindEmailSigner(address, allowExpired)
                                          : store->FindByNameOrEmail(address, allowExpired));
            }
            if (!found)
                continue;
            signature = CreateDetachedSignature(found.get(), data, length, &out);
            torvane::StringBuffer where;
            store->Describe(where);
            // The location is logged even when signing failed, which shows whose certificate was
            // tried.
            out.LogData(pass == 1 ? "CertificateStoreLocation" : "CertificateStoreLoc", where.GetText());
        }
    }
    specs.DeleteAll();
    if (!signature)
        out.LogError("No certificates for signing could be located");
    return signature;
}

// Checks the signers one after another and returns true once at least one of them verified, even
// if a later one ends the loop with an error. Verified signers are added to receiveSigners if
// given, and the signer slot receives the last of them.
bool TV_Crypt::VerifyDetachedSignature(const DataBuffer* signature, const unsigned char* data, unsigned length,
    CertificateStore* receiveSigners, Certificate** signer, LogBase* log)
{
    LogNull none;
    LogBase& out = log ? *log : none;
    // Empty data is refused here, although CreateDetachedSignature accepts a length of 0.
    if (!signature || !data || length == 0) {
        out.LogError("verifyDetachedSignature.1: invalid parameters");
        if (!signature)
            out.LogError("digital signature is missing");
        if (!data)
            out.LogError("signed data is null");
        if (length == 0)
            out.LogError("length of signed data is 0");
        return false;
    }
    if (signature->GetSize() == 0) {
        out.LogError("verifyDetachedSignature.4: signature is empty");
        return false;
    }
    CRYPT_VERIFY_MESSAGE_PARA para { sizeof para, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, nullptr, nullptr };
    const BYTE* blocks[] = { data };
    DWORD sizes[] = { length };
    int verified = 0;
    DWORD error = 0;
    std::string kept;
    // The loop has no end condition of its own. With two good signers, indexes 0 and 1 succeed,
    // index 2 gives CRYPT_E_NO_SIGNER, and the count is 2.
    for (DWORD index = 0;; ++index) {
        PCCERT_CONTEXT signerContext = nullptr;
        if (CryptVerifyDetachedMessageSignature(&para, index, signature->GetData(), signature->GetSize(), 1, blocks, sizes,
                &signerContext)) {
            ++verified;
            if (signerContext) {
                auto* certificate = new Certificate(signerContext, Certificate::Reference::Adopt);
                // The store is served first, because the certificate is then handed to the caller
                // or deleted. It can't rely on this object living on.
                if (receiveSigners)
                    receiveSigners->AddCertificate(certificate, &out);
                // Each verified signer replaces the one before, which is deleted.
                if (signer) {
                    delete *signer;
                    *signer = certificate;
                } else {
                    delete certificate;
                }
            }
            continue;
        }
        error = GetLastError();
        if (error == CRYPT_E_NO_SIGNER)
            break;
        kept = "verifyDetachedSignature.2: " + Message(error);
        // Only a certificate that was not found is worth a second try. Other errors end the check,
        // and a context the platform still returned is passed on or freed.
        if (error != CRYPT_E_NOT_FOUND) {
            HandOver(signerContext, signer);
            break;
        }
        out.LogError(kept.c_str());
        // The callback stays set for the signers that follow. It gets this object as its argument,
        // because the stores to search depend on its account.
        para.pfnGetSignerCertificate = FromConfiguredStores;
        para.pvGetArg = this;
        if (CryptVerifyDetachedMessageSignature(&para, index, signature->GetData(), signature->GetSize(), 1, blocks, sizes,
                &signerContext)) {
            ++verified;
            auto* certificate = new Certificate(signerContext, Certificate::Reference::Adopt);
            if (receiveSigners)
                receiveSigners->AddCertificate(certificate, &out);
            if (signer) {
                delete *signer;
                *signer = certificate;
            } else {
                delete certificate;
            }
            continue;
        }
        // The second attempt's error replaces the first, which was already logged, so the summary
        // below reports the latest cause.
        error = GetLastError();
        kept = "verifyDetachedSignature.3: " + Message(error);
        HandOver(signerContext, signer);
        break;
    }
    // The error that ended the loop counts only when nobody verified; after a success it is
    // normally just the end of the signer list.
    if (verified > 0)
        return true;
    // A signature without any signer proves nothing about the data.
    if (error == CRYPT_E_NO_SIGNER)
        kept = "The signature contains no signer.";
    out.LogError("Failed to verify signature;");
    out.LogData("dwErrorCode", Hex(error, false).c_str());
    out.LogError(kept.c_str());
    return false;
}

// Checks the first signer of an attached signature and gives back the signed content. On failure
// the content stays empty, but the signer slot may still be filled, so the return value must be
// tested first.
bool TV_Crypt::VerifySignature(const DataBuffer& message, DataBuffer& content, Certificate** signer, LogBase* log)
{
    LogNull none;
    LogBase& out = log ? *log : none;
    // An empty message is refused without a log entry and before the content is touched.
    if (message.GetSize() == 0)
        return false;
    // Message and content must be different buffers, since this would otherwise erase the input.
    content.Empty();
    CRYPT_VERIFY_MESSAGE_PARA para { sizeof para, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, nullptr, nullptr };
    DWORD size = 0;
    // This call is for the size; the verdict comes from the call that fills the buffer. If it
    // fails, it is repeated with the callback set.
    if (!CryptVerifyMessageSignature(&para, 0, message.GetData(), message.GetSize(), nullptr, &size, nullptr)) {
        para.pfnGetSignerCertificate = FromConfiguredStores;
        para.pvGetArg = this;
        if (!CryptVerifyMessageSignature(&para, 0, message.GetData(), message.GetSize(), nullptr, &size, nullptr)) {
            out.LogError(("verifySignature.1: " + Message(GetLastError())).c_str());
            out.LogDataInt("messageSize", int(message.GetSize()));
            out.LogDataInt("cbDecoded", int(size));
            return false;
        }
    }
    // At least one byte, because an empty vector may give a null pointer, which would turn the
    // next call into another size query.
    std::vector<BYTE> decoded(size ? size : 1);
    PCCERT_CONTEXT signerContext = nullptr;
    bool ok = CryptVerifyMessageSignature(&para, 0, message.GetData(), message.GetSize(), decoded.data(), &size, &signerContext);
    if (!ok) {
        DWORD error = GetLastError();
        std::string kept = "verifySignature.2: " + Message(error);
        if (error == CRYPT_E_NOT_FOUND) {
            para.pfnGetSignerCertificate = FromConfiguredStores;
            para.pvGetArg = this;
            ok = CryptVerifyMessageSignature(&para, 0, message.GetData(), message.GetSize(), decoded.data(), &size, &signerContext);
            if (!ok)
                kept = "verifySignature.3: " + Message(GetLastError());
        }
        if (!ok)
            out.LogError(kept.c_str());
    }
    // Done before the result is tested, so that a context returned with a failure is not leaked.
    HandOver(signerContext, signer);
    if (!ok)
        return false;
    // Signed content may be empty, and then the outcome of appending nothing does not matter.
    return content.Append(decoded.data(), size) || size == 0;
}

// Wraps the single recipient in a list that lives for the duration of the call.
bool TV_Crypt::EncryptMessage(const unsigned char* data, unsigned length, DataBuffer& result, const Certificate& recipient,
    LogBase* log)
{
    return EncryptMessage(data, length, result, std::vector<const Certificate*> { &recipient }, log);
}

// Encrypts the data once for all recipients. A null entry or an empty list fails the whole call,
// so a message is not produced for only some of them. Null or empty data is refused too.
bool TV_Crypt::EncryptMessage(const unsigned char* data, unsigned length, DataBuffer& result,
    const std::vector<const Certificate*>& recipientList, LogBase* log)
{
    LogNull none;
    LogBase& out = log ? *log : none;
    if (!data || length == 0) {
        out.LogError("Nothing to encrypt, data size is zero");
        return false;
    }
    out.LogData("logged_on_user", m_user.GetText());
    // Encrypting uses the recipients' public keys, so a verify-only context is enough.
    if (!EnsureProvider(true, out))
        return false;
    out.LogData("csp", m_provider->GetProviderName());
    std::vector<PCCERT_CONTEXT> recipients;
    for (const Certificate* recipient : recipientList) {
        torvane::StringBuffer subject;
        if (recipient)
            recipient->GetSubjectDN(subject);
        out.LogData("cert_subject", subject.GetText());
        // A missing recipient is kept as null and not skipped, so that the completeness test below
        // can see it.
        recipients.push_back(recipient ? recipient->GetContext() : nullptr);
    }
    if (!m_encryption)
        SetEncryptionAlgorithm(m_provider->DefaultEncryptionAlgorithm());
    torvane::StringBuffer oid;
    // Used for the RC2 fallback, where no algorithm object states a length.
    DWORD bits = 128;
    if (m_encryption) {
        if (!m_encryption->GetOid(oid)) {
            // Sending it under another algorithm's name would make the message unreadable.
            out.LogError("Unsupported encryption algorithm.  Please contact Torvane Software for support.");
            out.LogData("alg_name", m_encryption->m_name.GetText());
            return false;
        }
        out.LogData("alg_name", m_encryption->m_name.GetText());
        out.LogDataInt("alg_bits", int(m_encryption->m_bitLength));
        bits = m_encryption->m_bitLength;
    } else {
        out.LogError("No encryption algorithm was specified.");
        out.LogInfo("Adding RC2CBC parameter (2)");
        oid.SetText(szOID_RSA_RC2CBC);
    }
    std::vector<BYTE> parameters;
    // RC2 has its key length and initial vector described in the algorithm's parameters, so they
    // are built here by hand in DER form.
    if (oid.Equals(szOID_RSA_RC2CBC)) {
        if (m_encryption) {
            out.LogInfo("Adding RC2CBC parameter (1)");
            out.LogDataInt("numBits", int(bits));
        }
        // The version is a code for the key length and not the length itself: 128 bits give 58, 64
        // give 120, and a length not listed, such as 40, gives 160.
        int version = bits == 128 ? 58 : bits == 64 ? 120 : bits == 56 ? 52 : 160;
        parameters = { 0x30, 0x0D, 0x02, 0x01, BYTE(version), 0x04, 0x08, 0, 0, 0, 0, 0, 0, 0, 0 };
        // DER integers are signed, so a value with its top bit set needs a zero byte in front. For
        // 160 the integer grows to two bytes and the outer length from 0x0D to 0x0E.
        if (version >= 0x80) {
            parameters = { 0x30, 0x0E, 0x02, 0x02, 0x00, BYTE(version), 0x04, 0x08, 0, 0, 0, 0, 0, 0, 0, 0 };
        }
        out.LogDataInt("sizeofParams", int(parameters.size()));
    } else if (oid.Equals(szOID_RSA_RC4)) {
        // The salt that goes with an RC4 key: eleven zero bytes as an OCTET STRING.
        parameters = { 0x04, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    }
    out.LogData("encryptOid", oid.GetText());
    CRYPT_ENCRYPT_MESSAGE_PARA para {};
    para.cbSize = sizeof para;
    para.dwMsgEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    para.hCryptProv = m_provider->GetHandle();
    para.ContentEncryptionAlgorithm.pszObjId = const_cast<char*>(oid.GetText());
    // The structure points into the parameter vector and the identifier, which must not change
    // until both encrypting calls are done.
    para.ContentEncryptionAlgorithm.Parameters = { DWORD(parameters.size()), parameters.empty() ? nullptr : parameters.data() };
    DWORD size = 0;
    // Tested before the platform is called, which then never sees an empty list or a null context.
    bool complete = !recipients.empty() && std::find(recipients.begin(), recipients.end(), nullptr) == recipients.end();
    if (!complete
        || !CryptEncryptMessage(&para, DWORD(recipients.size()), recipients.data(), data, length, nullptr, &size)) {
        DWORD error = GetLastError();
        out.LogError(("encryptData.1: " + Message(error)).c_str());
        out.LogDataHex("dwLastError", error);
        return false;
    }
    std::vector<BYTE> envelope(size);
    if (!CryptEncryptMessage(&para, DWORD(recipients.size()), recipients.data(), data, length, envelope.data(), &size)) {
        out.LogError(("encryptData.2: " + Message(GetLastError())).c_str());
        return false;
    }
    // Replaced only now, so a failed encryption leaves the caller's buffer as it was.
    result.Empty();
    return result.Append(envelope.data(), size);
}

// Tries the message as enveloped, then as plain or digested, then as signed, and returns the
// content of the first kind that works. The certificate slot receives the recipient's certificate
// for an envelope and the signer's for a signed message; for plain or digested content it is left
// alone.
bool TV_Crypt::Decrypt(const unsigned char* data, unsigned length, DataBuffer& result, ExtPtrArray* extraStores,
    Certificate** used, LogBase* log, bool& wasSigned)
{
    LogNull none;
    LogBase& out = log ? *log : none;
    wasSigned = false;
    if (!data || length == 0) {
        out.LogError("No data to decrypt");
        return false;
    }
    // The current user's store is required even for a message that turns out not to be encrypted.
    std::unique_ptr<CertificateStore> my(OpenCurrentUserStore(true, &out));
    if (!my)
        return false;
    // That store comes first, followed by the caller's. The handles are borrowed, so the extra
    // stores must stay open during the call; null entries and stores without a handle are skipped.
    std::vector<HCERTSTORE> stores { my->GetHandle() };
    for (int i = 0; extraStores && i < extraStores->GetCount(); ++i)
        if (auto* store = extraStores->GetAtAs<CertificateStore>(i); store && store->GetHandle())
            stores.push_back(store->GetHandle());
    CRYPT_DECRYPT_MESSAGE_PARA para { sizeof para, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, DWORD(stores.size()), stores.data() };
    DWORD size = 0;
    PCCERT_CONTEXT recipient = nullptr;
    // A failure here or in the second call is not logged, since the message may simply be of
    // another kind.
    if (CryptDecryptMessage(&para, data, length, nullptr, &size, nullptr)) {
        std::vector<BYTE> plain(size ? size : 1);
        if (CryptDecryptMessage(&para, data, length, plain.data(), &size, &recipient)) {
            HandOver(recipient, used);
            result.Empty();
            result.Append(plain.data(), size);
            return true;
        }
    }
    // Plain data and digested data give their content as they are (a digest that fails does not).
    if (CryptDecodeContentMessage(data, length, nullptr, &size)) {
        std::vector<BYTE> content(size ? size : 1);
        if (CryptDecodeContentMessage(data, length, content.data(), &size)) {
            result.Empty();
            result.Append(content.data(), size);
            return true;
        }
    }
    // Not enveloped for us: a signed message gives its content once its signature holds.
    CRYPT_VERIFY_MESSAGE_PARA verify { sizeof verify, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, nullptr, nullptr };
    // A held certificate takes over the signer lookup. Unlike VerifySignature, there is no retry
    // with the configured stores.
    if (m_certificate) {
        verify.pfnGetSignerCertificate = FromHeldCertificate;
        verify.pvGetArg = m_certificate;
    }
    if (!CryptVerifyMessageSignature(&verify, 0, data, length, nullptr, &size, nullptr)) {
        out.LogError(("decodeMessage.1: " + Message(GetLastError())).c_str());
        return false;
    }
    // Set before the content is fetched and the signature judged. If the method returns false with
    // this flag true, the message was recognised as signed but could not be verified or read.
    wasSigned = true;
    std::vector<BYTE> decoded(size ? size : 1);
    PCCERT_CONTEXT signerContext = nullptr;
    if (!CryptVerifyMessageSignature(&verify, 0, data, length, decoded.data(), &size, &signerContext)) {
        out.LogError(("decodeMessage.2: " + Message(GetLastError())).c_str());
        return false;
    }
    HandOver(signerContext, used);
    result.Empty();
    result.Append(decoded.data(), size);
    return true;
}
