/*
 * Runs TV_Crypt against the openssl command line, so each side has to read what the other wrote.
 * SetUp leaves a certificate with a linked private key in the current user's store, and the tests
 * that sign by address or decrypt without naming a key depend on it. Messages pass between the two
 * sides as files under config.path. Log output is gathered in Lines, whose entries the tests
 * compare as whole strings, so the wording of a log message is part of what is tested.
 */
#include "components/crypto/TV_Crypt.h"

#include "components/crypto/Certificate.h"
#include "components/crypto/CertificateStore.h"
#include "components/crypto/CryptoSP.h"
#include "components/crypto/KeyContainer.h"
#include "components/foundation/DataBuffer.h"
#include "components/foundation/ExtPtrArray.h"
#include "platform/crypto/tests/CryptTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace pki = vornalt::testpki;
using pki::Pki;

namespace {

// Keeps each log call as one prefixed string. Has compares the entire string, so an expected text
// must carry its prefix: LogData("hash_alg", "SHA-1") is found as "hash_alg: SHA-1", and a
// LogError text only with "error: " in front.
class Lines : public LogBase {
public:
    bool LogError(const char* text) override { return Add("error: ", text); }
    bool LogInfo(const char* text) override { return Add("info: ", text); }
    bool LogData(const char* tag, const char* value) override { return Add(std::string(tag) + ": ", value); }
    bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    std::vector<std::string> lines;

private:
    bool Add(const std::string& prefix, const char* text)
    {
        // A null text becomes an empty one, since adding a null char pointer to a std::string is
        // undefined.
        lines.push_back(prefix + (text ? text : ""));
        return true;
    }
};

// release() lets go of the context so that the Certificate can adopt it; with both as owners it
// would be freed twice.
std::unique_ptr<Certificate> Load(const std::string& name)
{
    return std::make_unique<Certificate>(pki::LoadContext(name).release(), Certificate::Reference::Adopt);
}

class TvCrypt : public ::testing::Test {
protected:
    // The order matters: the certificate has to be in the store before it can be found there, and
    // the key is linked to the found copy.
    void SetUp() override
    {
        // Alice's certificate in the user's personal store, her key imported and linked to it.
        std::string der = config.path + "/alice.der";
        // The -traditional option makes openssl write a bare RSA key structure instead of the
        // PKCS#8 wrapping, and that is the form handed to LoadRsaDer.
        pki::RunCommand("openssl rsa -in " + Pki::Get().Path("email.key") + " -traditional -outform DER -out " + der);
        auto bytes = pki::ReadFileBytes(der);
        DataBuffer keyBytes;
        keyBytes.Append(bytes.data(), unsigned(bytes.size()));
        ClsPrivateKey key;
        key.LoadRsaDer(keyBytes);
        std::unique_ptr<CertificateStore> my(OpenCurrentUserStore(false, nullptr));
        ASSERT_TRUE(my);
        auto email = Load("email");
        ASSERT_TRUE(my->AddCertificate(email.get(), nullptr));
        // The link must belong to the copy in the store, because later tests look the certificate
        // up there and never see the `email` object.
        std::unique_ptr<Certificate> stored(my->FindByNameOrEmail("alice@example.test", false));
        ASSERT_TRUE(stored);
        ClsCert cert(stored.release(), false);
        bool machine = false;
        LogNull log;
        ASSERT_TRUE(cert.ImportAndLinkPrivateKey(key, false, machine, log));
    }

    // The size is passed explicitly because DER holds zero bytes, at which a terminated string
    // would be cut short. Returns the full path for use in a command line.
    std::string Write(const std::string& name, const unsigned char* bytes, unsigned size)
    {
        std::string path = config.path + "/" + name;
        pki::WriteFileText(path, std::string(reinterpret_cast<const char*>(bytes), size));
        return path;
    }

    // gtest builds a new fixture for each test, so the folder exists before SetUp runs and no test
    // sees another's store or files.
    pki::ConfigFolder config;
    // Ends in CR LF. The openssl commands that handle this text are given -binary, so that no
    // line-end conversion changes the bytes being signed or compared.
    const std::string text = "Your photos are ready.\r\n";
    const unsigned char* Data() const { return reinterpret_cast<const unsigned char*>(text.data()); }
    unsigned Size() const { return unsigned(text.size()); }
};

} // namespace

// Covers detached signatures in both directions, then three inputs that must fail: changed data, a
// message without a signer, and an empty signature.
TEST_F(TvCrypt, SignForAnAddressAndVerifyBothWays)
{
    TV_Crypt crypt;
    Lines log;
    // The returned buffer belongs to the caller. If it is null, the last log line is printed as
    // the reason.
    std::unique_ptr<DataBuffer> signature(crypt.CreateDetachedSignatureForEmail("alice@example.test", Data(), Size(), &log));
    ASSERT_TRUE(signature) << (log.lines.empty() ? "" : log.lines.back());
    // Shows which store was searched. No hash was set on `crypt`, so the next line checks the
    // default one.
    EXPECT_TRUE(log.Has("CertificateStoreLocation: (registry) HKEY_CURRENT_USER/[Current User Certificate Store]"));
    EXPECT_TRUE(log.Has("hash_alg: SHA-1"));
    std::string sig = Write("sig.p7s", signature->GetData(), signature->GetSize()), data = Write("data.txt", Data(), Size());
    // A detached signature does not carry the data, so -content supplies it. The verdict is read
    // from the command's printed output, and -CAfile names the test CA as the root to trust.
    EXPECT_NE(pki::RunCommand("openssl cms -verify -inform DER -binary -in " + sig + " -content " + data + " -CAfile "
                  + Pki::Get().Pem("ca") + " -out /dev/null").find("Verification successful"),
        std::string::npos);

    Certificate* signer = nullptr;
    // On success the signer comes back as a new Certificate that the caller deletes.
    EXPECT_TRUE(crypt.VerifyDetachedSignature(signature.get(), Data(), Size(), nullptr, &signer, &log));
    ASSERT_TRUE(signer);
    EXPECT_STREQ(signer->GetEmailAddress(), "alice@example.test");
    delete signer;
    std::string changed = text + "!";
    // Cleared so that the error line expected below can only come from the call with the changed
    // text. One added character is enough to give another digest.
    log.lines.clear();
    EXPECT_FALSE(crypt.VerifyDetachedSignature(signature.get(), reinterpret_cast<const unsigned char*>(changed.data()),
        unsigned(changed.size()), nullptr, nullptr, &log));
    EXPECT_TRUE(log.Has("error: Failed to verify signature;"));

    // openssl's signature without certificates: the signer comes from the configured stores.
    std::string bare = config.path + "/bare.p7s";
    // With -nocerts the message only identifies its signer, so the verifier has to find the
    // certificate itself; SetUp has put it in the store.
    pki::RunCommand("openssl cms -sign -binary -nocerts -in " + data + " -signer " + Pki::Get().Pem("email") + " -inkey "
        + Pki::Get().Path("email.key") + " -outform DER -out " + bare);
    auto bytes = pki::ReadFileBytes(bare);
    DataBuffer theirs;
    theirs.Append(bytes.data(), unsigned(bytes.size()));
    log.lines.clear();
    EXPECT_TRUE(crypt.VerifyDetachedSignature(&theirs, Data(), Size(), nullptr, nullptr, &log));
    // Verification succeeds and this error line is logged all the same: not finding the
    // certificate in the message is a step on the way, not the result.
    EXPECT_TRUE(log.Has("error: verifyDetachedSignature.2: Cannot find object or property."));

    // A signed-data without any signer is no proof of anything.
    std::string empty = config.path + "/empty.p7s";
    // crl2pkcs7 with -nocrl packs certificates into a signed-data structure that has no signer
    // entries, which is just the case wanted here.
    pki::RunCommand("openssl crl2pkcs7 -nocrl -certfile " + Pki::Get().Pem("email") + " -outform DER -out " + empty);
    bytes = pki::ReadFileBytes(empty);
    DataBuffer unsigned_;
    unsigned_.Append(bytes.data(), unsigned(bytes.size()));
    log.lines.clear();
    EXPECT_FALSE(crypt.VerifyDetachedSignature(&unsigned_, Data(), Size(), nullptr, nullptr, &log));
    EXPECT_TRUE(log.Has("error: The signature contains no signer."));

    // A buffer of zero bytes gets a message of its own, distinct from that for a well-formed
    // message without signers.
    DataBuffer emptySignature;
    EXPECT_FALSE(crypt.VerifyDetachedSignature(&emptySignature, Data(), Size(), nullptr, nullptr, &log));
    EXPECT_TRUE(log.Has("error: verifyDetachedSignature.4: signature is empty"));
}

// An attached signature carries its content, so both VerifySignature and Decrypt must be able to
// hand the text back from the same message.
TEST_F(TvCrypt, AttachedSignatureAndDecryptOfSignedMessage)
{
    TV_Crypt crypt;
    crypt.SetIncludeCertChain(true);
    std::unique_ptr<CertificateStore> my(OpenCurrentUserStore(true, nullptr));
    std::unique_ptr<Certificate> alice(my->FindByNameOrEmail("alice@example.test", false));
    DataBuffer message;
    Lines log;
    ASSERT_TRUE(crypt.CreateAttachedSignature(alice.get(), Data(), Size(), message, &log));
    DataBuffer content;
    Certificate* signer = nullptr;
    EXPECT_TRUE(crypt.VerifySignature(message, content, &signer, &log));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(content.GetData()), content.GetSize()), text);
    delete signer;

    // Decrypt also takes a message that is signed but not enveloped: it returns the content and
    // reports the fact through wasSigned. The flag starts as false, so a true can only have been
    // set by the call.
    DataBuffer out;
    bool wasSigned = false;
    Certificate* used = nullptr;
    EXPECT_TRUE(crypt.Decrypt(message.GetData(), message.GetSize(), out, nullptr, &used, &log, wasSigned));
    EXPECT_TRUE(wasSigned);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()), text);
    delete used;
}

// Envelopes made here are opened by openssl and by TV_Crypt itself, openssl's are opened here, and
// at the end come the inputs that EncryptMessage must refuse.
TEST_F(TvCrypt, EnvelopesForOpensslAndOpensslsForUs)
{
    // Encrypting needs only the public key, so the certificate comes straight from its file.
    // Decrypting needs the private key that SetUp linked.
    auto recipient = Load("email");
    for (const char* algorithm : { "RC2", "RC4", "AES 256", "3DES" }) {
        // A new TV_Crypt and log for each algorithm keep one round's settings and messages out of
        // the next.
        TV_Crypt crypt;
        Lines log;
        std::unique_ptr<CryptoSP> provider(AcquireCSP(nullptr, nullptr, true, false, log));
        ASSERT_TRUE(provider);
        crypt.SetEncryptionAlgorithm(provider->FindEncryptionAlgorithm(algorithm));
        DataBuffer envelope;
        ASSERT_TRUE(crypt.EncryptMessage(Data(), Size(), envelope, *recipient, &log)) << algorithm;
        std::string path = Write("env.p7m", envelope.GetData(), envelope.GetSize()), plain = config.path + "/plain.txt";
        if (std::string(algorithm) == "RC4") {
            // RC4's parameter is its salt of eleven zero bytes, as an OCTET STRING.
            std::string parsed = pki::RunCommand("openssl asn1parse -inform DER -in " + path);
            size_t rc4 = parsed.find(":rc4");
            ASSERT_NE(rc4, std::string::npos) << parsed;
            // Cuts out the rest of the ":rc4" line and the whole line after it. The inner find
            // gives the end of the first line, the outer one the end of the second. The match must
            // therefore be the algorithm's own parameter and not some other OCTET STRING in the
            // dump. Eleven bytes print as 22 hex digits.
            std::string next = parsed.substr(rc4, parsed.find('\n', parsed.find('\n', rc4) + 1) - rc4);
            EXPECT_NE(next.find("OCTET STRING      [HEX DUMP]:0000000000000000000000"), std::string::npos) << parsed;
        }
        // OpenSSL's reader takes RC4 only without its salt (D196).
        if (std::string(algorithm) != "RC4") {
            // OpenSSL keeps RC2 in its legacy provider. Once a provider is named, the default one
            // is no longer loaded by itself, so both are listed.
            pki::RunCommand("openssl cms -decrypt -provider legacy -provider default -binary -inform DER -in " + path
                + " -recip " + Pki::Get().Pem("email") + " -inkey " + Pki::Get().Path("email.key") + " -out " + plain);
            auto bytes = pki::ReadFileBytes(plain);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text) << algorithm;
        }

        DataBuffer back;
        // Starts as true, the opposite of what is expected, so that Decrypt has to write it.
        bool wasSigned = true;
        Certificate* used = nullptr;
        // No key is named here. Decrypt has to find the one SetUp linked and report its
        // certificate through `used`, which the caller deletes.
        ASSERT_TRUE(crypt.Decrypt(envelope.GetData(), envelope.GetSize(), back, nullptr, &used, &log, wasSigned));
        EXPECT_FALSE(wasSigned);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.GetData()), back.GetSize()), text);
        ASSERT_TRUE(used);
        EXPECT_STREQ(used->GetEmailAddress(), "alice@example.test");
        delete used;
    }

    std::string data = Write("data.txt", Data(), Size()), theirs = config.path + "/theirs.p7m";
    TV_Crypt crypt;
    DataBuffer back;
    bool wasSigned = false;
    Lines log;
    // RC4 from OpenSSL carries an empty parameter; both forms are read.
    for (const char* cipher : { "-aes128", "-rc4" }) {
        pki::RunCommand(std::string("openssl cms -encrypt -provider legacy -provider default ") + cipher + " -binary -in "
            + data + " -outform DER -out " + theirs + " " + Pki::Get().Pem("email"));
        auto bytes = pki::ReadFileBytes(theirs);
        // `back` is shared by the rounds, so it is emptied to make the comparison see this round's
        // bytes only.
        back.Empty();
        ASSERT_TRUE(crypt.Decrypt(bytes.data(), unsigned(bytes.size()), back, nullptr, nullptr, &log, wasSigned)) << cipher;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.GetData()), back.GetSize()), text) << cipher;
    }

    // Messages that are neither signed nor enveloped give their content too.
    for (const char* kind : { "-data_create", "-digest_create" }) {
        std::string wrapped = config.path + "/wrapped.p7m";
        // The first kind wraps the text as plain data, the second adds a digest. Neither has a
        // signer or a recipient, so the flag, set to true beforehand, must come back false.
        pki::RunCommand(std::string("openssl cms ") + kind + " -binary -in " + data + " -outform DER -out " + wrapped);
        auto message = pki::ReadFileBytes(wrapped);
        DataBuffer content;
        bool signedFlag = true;
        ASSERT_TRUE(crypt.Decrypt(message.data(), unsigned(message.size()), content, nullptr, nullptr, &log, signedFlag)) << kind;
        EXPECT_FALSE(signedFlag) << kind;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(content.GetData()), content.GetSize()), text) << kind;
    }

    EXPECT_FALSE(crypt.EncryptMessage(Data(), 0, back, *recipient, &log));
    EXPECT_TRUE(log.Has("error: Nothing to encrypt, data size is zero"));

    // An algorithm without an identifier of its own is refused, not sent under RC2's name.
    TV_Crypt other;
    other.SetEncryptionAlgorithm(new CryptoAlg(0x6610 | 0x0100, 80, "Skipjack"));
    // Emptied first, so that the size of zero checked below shows that the refused call wrote
    // nothing.
    back.Empty();
    EXPECT_FALSE(other.EncryptMessage(Data(), Size(), back, *recipient, &log));
    EXPECT_TRUE(log.Has("error: Unsupported encryption algorithm.  Please contact Torvane Software for support."));
    EXPECT_EQ(back.GetSize(), 0u);
}

// Each failed signing returns null and logs a line of its own, so a caller can tell a missing key,
// an unknown address and an empty address apart.
TEST_F(TvCrypt, MissingKeyAndMissingCertificate)
{
    TV_Crypt crypt;
    Lines log;
    // This certificate is only loaded from its file; no key was imported for it, so there is
    // nothing to sign with.
    auto server = Load("server");
    EXPECT_EQ(crypt.CreateDetachedSignature(server.get(), Data(), Size(), &log), nullptr);
    EXPECT_TRUE(log.Has("error: The private key for this certificate does not exist or cannot be found."));
    EXPECT_EQ(crypt.CreateDetachedSignatureForEmail("nobody@example.test", Data(), Size(), &log), nullptr);
    EXPECT_TRUE(log.Has("error: No certificates for signing could be located"));
    EXPECT_EQ(crypt.CreateDetachedSignatureForEmail("", Data(), Size(), &log), nullptr);
    EXPECT_TRUE(log.Has("error: createDetachedSignature.2: Email address is empty"));
    ExtPtrArray specs;
    crypt.GetStoreSpecs(specs);
    // The number of places searched depends on the key set in use: two for the machine's, four
    // otherwise.
    EXPECT_EQ(specs.GetCount(), crypt.UsesMachineKeySet() ? 2 : 4);
    // The array holds plain pointers to the specs, and the caller frees them.
    specs.DeleteAll();
}
