/*
 * Exercises certificates, their private key links, certificate stores and chain building against a
 * generated test PKI. Certificates are loaded by name, some are put into system, file or registry
 * stores, and the tests then check names, flags, search results, chains and log lines. Every test
 * has its own configuration folder, under which keys and stores are kept as files, and starts with
 * the remembered store availability reset. Many results are visible just in the log, so a
 * recording log stands in for a real one. Ownership differs from call to call, so releases, clones
 * and deletes have to stay paired.
 */
#include "components/crypto/CertChain.h"
#include "components/crypto/Certificate.h"
#include "components/crypto/CertificateStore.h"
#include "components/crypto/KeyContainer.h"
#include "components/foundation/DataBuffer.h"
#include "components/foundation/StringPair.h"
#include "platform/base/Registry.h"
#include "platform/base/Time.h"
#include "platform/crypto/tests/CryptTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <memory>

namespace pki = vornalt::testpki;
using pki::Pki;

namespace {

// Keeps each message as one line of prefix and text, so that tests can look for exact wording.
class TextLog : public LogBase {
public:
    bool LogError(const char* text) override { return Add("error: ", text); }
    bool LogInfo(const char* text) override { return Add("info: ", text); }
    bool LogData(const char* tag, const char* value) override { return Add(std::string(tag) + ": ", value); }
    // The temporary string lives until Add returns, and Add copies it.
    bool LogDataInt(const char* tag, int value) override { return Add(std::string(tag) + ": ", std::to_string(value).c_str()); }
    // Compares whole lines; a partial text does not match.
    bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    // Public so that tests can clear it between steps and search it by prefix.
    std::vector<std::string> lines;

private:
    bool Add(const std::string& prefix, const char* text)
    {
        // A null text is recorded as an empty one, because building a string from a null pointer
        // is undefined.
        lines.push_back(prefix + (text ? text : ""));
        return true;
    }
};

std::unique_ptr<Certificate> Load(const std::string& name)
{
    auto context = pki::LoadContext(name);
    // The context pointer is released to the certificate, which from then on holds the reference.
    return std::make_unique<Certificate>(context.release(), Certificate::Reference::Adopt);
}

std::string Text(const torvane::StringBuffer& buffer) { return buffer.GetText(); }

std::string SubjectPart(const Certificate& certificate, const char* key)
{
    torvane::StringBuffer out;
    // The marker tells a missing part from one that is present but empty.
    return certificate.GetSubjectPart(key, out) ? Text(out) : "<absent>";
}

std::string Thumbprint(Certificate* certificate)
{
    // The flag is true where the caller keeps the certificate, as here with a borrowed pointer;
    // tests that hand over a released pointer pass false.
    ClsCert cert(certificate, true);
    XString text;
    cert.GetThumbprint(text);
    return text.GetUtf8();
}

class CertificateTest : public ::testing::Test {
protected:
    // Store availability is remembered for the whole process, so a store marked as unusable by one
    // test would otherwise be skipped in the next.
    void SetUp() override { CertChain::ResetStoreAvailability(); }
    // gtest makes a new fixture object for every test, so no test sees stores or keys left by
    // another.
    pki::ConfigFolder config;
};

} // namespace

TEST_F(CertificateTest, NamesPartsAndUsages)
{
    auto email = Load("email");
    torvane::StringBuffer text;
    email->GetSubjectDN(text);
    EXPECT_EQ(Text(text), "C=US, O=Vornalt Tests, CN=Alice Example, E=alice@example.test");
    // The same buffer is reused without clearing, so the expected text also shows that GetIssuerDN
    // replaces the old contents.
    email->GetIssuerDN(text);
    EXPECT_EQ(Text(text), "C=US, S=Test State, O=Vornalt Tests, CN=Vornalt Test Root CA");
    text.Clear();
    email->GetSubjectName(text);
    // This form keeps the values in order and drops the keys and equals signs.
    EXPECT_EQ(Text(text), "US, Vornalt Tests, Alice Example, alice@example.test");
    EXPECT_EQ(SubjectPart(*email, "CN"), "Alice Example");
    EXPECT_EQ(SubjectPart(*email, "E"), "alice@example.test");
    // Part keys are case-sensitive.
    EXPECT_EQ(SubjectPart(*email, "cn"), "<absent>");
    torvane::StringBuffer state;
    // The state is found under S, the key used in the issuer text above.
    EXPECT_TRUE(email->GetIssuerPart("S", state));
    EXPECT_EQ(Text(state), "Test State");
    // The last RFC 822 alternative name wins.
    EXPECT_STREQ(email->GetEmailAddress(), "alice@example.test");
    EXPECT_TRUE(email->m_digitalSignature && email->m_nonRepudiation && email->m_keyEncipherment);
    EXPECT_FALSE(email->m_dataEncipherment || email->m_certificateSigning || email->m_crlSigning);
    EXPECT_TRUE(email->m_hasExtendedKeyUsage && email->m_emailProtection && email->m_clientAuthentication);
    EXPECT_FALSE(email->m_serverAuthentication || email->m_codeSigning || email->m_timeStamping);
    EXPECT_TRUE(email->HasEmailProtection());

    auto server = Load("server");
    EXPECT_TRUE(server->m_serverAuthentication);
    EXPECT_FALSE(server->HasEmailProtection()); // usages listed, e-mail not among them
    auto ca = Load("ca");
    EXPECT_TRUE(ca->m_certificateSigning && ca->m_crlSigning);
    // The CA lists no extended usages at all, unlike the server certificate, which lists some
    // without e-mail.
    EXPECT_FALSE(ca->m_hasExtendedKeyUsage);
    EXPECT_TRUE(ca->IsSelfIssued());
    EXPECT_FALSE(server->IsSelfIssued());

    // Multi-valued first name: the subject keeps CN alone, the issuer form drops that piece.
    auto multi = Load("multi");
    EXPECT_EQ(SubjectPart(*multi, "CN"), "Multi Name");
    // A value containing a comma comes back in quotes.
    EXPECT_EQ(SubjectPart(*multi, "O"), "\"Comma, Inc.\"");
    EXPECT_EQ(SubjectPart(*multi, "OU"), "lab");
}

TEST_F(CertificateTest, ThumbprintsTrustAndExpiry)
{
    for (const char* name : { "ca", "server", "email", "expired" }) {
        auto certificate = Load(name);
        std::string thumbprint = Thumbprint(certificate.get());
        // The expected digest comes from the test PKI, so the class is not checked against itself.
        EXPECT_EQ(thumbprint, Pki::Get().Sha1(name)) << name;
        EXPECT_EQ(thumbprint.size(), 40u);
        // SHA-1 has 20 bytes, hence 40 digits, and they must be upper case.
        EXPECT_EQ(thumbprint.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    }
    {
        auto email = Load("email");
        EXPECT_TRUE(email->m_signatureValid);
        EXPECT_FALSE(email->m_trustedRoot); // the CA is in no store
        EXPECT_FALSE(email->m_notTimeValid);
    }
    ASSERT_TRUE(pki::AddToSystemStore("ROOT", CERT_SYSTEM_STORE_LOCAL_MACHINE, "ca"));
    // Loaded anew after the CA has entered the ROOT store, so the flags are read from an object
    // that has seen the change.
    auto email = Load("email");
    EXPECT_TRUE(email->m_signatureValid);
    EXPECT_TRUE(email->m_trustedRoot);
    EXPECT_FALSE(email->m_notTimeValid);
    EXPECT_FALSE(email->m_revoked);
    EXPECT_FALSE(email->IsExpired());
    auto expired = Load("expired");
    EXPECT_TRUE(expired->m_notTimeValid);
    // Trust and expiry are independent: a certificate past its time still leads to the trusted
    // root.
    EXPECT_TRUE(expired->m_trustedRoot);
    EXPECT_TRUE(expired->IsExpired());

    // Without a certificate the thumbprint text stays empty.
    ClsCert none(nullptr, false);
    XString text;
    none.GetThumbprint(text);
    EXPECT_EQ(std::string(text.GetUtf8()), "");
    Certificate* forgotten = expired->Clone();
    // After ForgetContext the clone no longer releases the context, so the test keeps the pointer
    // and frees it itself once the clone is deleted. IsExpired must still answer in between.
    PCCERT_CONTEXT kept = forgotten->GetContext();
    forgotten->ForgetContext();
    EXPECT_TRUE(forgotten->IsExpired());
    delete forgotten;
    CertFreeCertificateContext(kept);
}

TEST_F(CertificateTest, AddressMatchIsExactNameMatchIsPartial)
{
    auto email = Load("email");
    // Text with an @ must equal the whole address, though letter case does not matter.
    EXPECT_TRUE(email->MatchesNameOrEmail("ALICE@example.TEST"));
    EXPECT_FALSE(email->MatchesNameOrEmail("ice@example.test"));     // another mailbox
    // A shortened address is refused too, not just one with its start cut off.
    EXPECT_FALSE(email->MatchesNameOrEmail("alice@example.tes"));
    EXPECT_TRUE(email->MatchesNameOrEmail("ice exam"));               // part of the name
    // With no @ sign this is a partial search, and it succeeds although the common name, Alice
    // Example, does not contain the text.
    EXPECT_TRUE(email->MatchesNameOrEmail("example.test"));
    EXPECT_FALSE(email->MatchesNameOrEmail("bob"));
}

TEST_F(CertificateTest, ImportAndLinkPrivateKey)
{
    std::string der = config.path + "/email-key.der";
    // The traditional form is the bare RSA key structure, without the PKCS #8 wrapper.
    pki::RunCommand("openssl rsa -in " + Pki::Get().Path("email.key") + " -traditional -outform DER -out " + der);
    auto bytes = pki::ReadFileBytes(der);
    DataBuffer keyBytes;
    keyBytes.Append(bytes.data(), unsigned(bytes.size()));
    ClsPrivateKey key;
    key.LoadRsaDer(keyBytes);

    ClsCert cert(Load("email").release(), false);
    XString thumbprint;
    cert.GetThumbprint(thumbprint);
    // Starts as true so that the check after the call proves the function wrote false.
    bool machine = true;
    TextLog log;
    ASSERT_TRUE(cert.ImportAndLinkPrivateKey(key, false, machine, log));
    EXPECT_FALSE(machine);
    EXPECT_TRUE(cert.GetCertificate()->HasKeyExchangeKeyLink());
    // The key lands in the user's folder, in a container named after the thumbprint; the file name
    // tells that it is the exchange key.
    std::string stored = config.path + "/vornalt/keys/user/" + thumbprint.GetUtf8() + "/exchange.pem";
    ASSERT_TRUE(std::filesystem::exists(stored));
    // Both keys are compared as DER, so the layout of the PEM text plays no part; "same" is
    // printed just when cmp finds no difference.
    EXPECT_EQ(pki::RunCommand("openssl rsa -in " + stored + " -traditional -outform DER | cmp - " + der + " && echo same"), "same\n");

    // The link travels with clones; the same key again is linked without a new import.
    std::unique_ptr<Certificate> clone(cert.GetCertificate()->Clone());
    EXPECT_TRUE(clone->HasKeyExchangeKeyLink());
    // The inode number shows whether the file was replaced: a new import that wrote another file
    // in its place would change it.
    struct stat before {}, after {};
    stat(stored.c_str(), &before);
    ClsCert second(Load("email").release(), false);
    ASSERT_TRUE(second.ImportAndLinkPrivateKey(key, true, machine, log));
    stat(stored.c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_FALSE(second.GetCertificate()->HasKeyExchangeKeyLink()); // linked as the signature key

    // Detaching hands the certificate to the caller, so the wrapper becomes empty and the test
    // deletes the object.
    Certificate* detached = second.DetachCertificate();
    EXPECT_EQ(second.GetCertificate(), nullptr);
    delete detached;
    // An empty wrapper fails at the thumbprint, before there is any container name to import into.
    ClsCert empty(nullptr, false);
    EXPECT_FALSE(empty.ImportAndLinkPrivateKey(key, false, machine, log));
    EXPECT_TRUE(log.Has("error: Unable to get certificate thumbprint"));

    // Here the certificate object exists but holds no context, which linking reports with a
    // message of its own.
    Certificate bare(nullptr, Certificate::Reference::Adopt);
    EXPECT_FALSE(bare.LinkPrivateKey(thumbprint, false, false, log));
    EXPECT_TRUE(log.Has("error: No certificate context exists."));
}

TEST_F(CertificateTest, StoresOpenDescribeAddAndFind)
{
    std::unique_ptr<CertificateStore> my(OpenCurrentUserStore(false, nullptr));
    ASSERT_TRUE(my);
    torvane::StringBuffer where;
    my->Describe(where);
    EXPECT_EQ(Text(where), "(registry) HKEY_CURRENT_USER/[Current User Certificate Store]");
    TextLog log;
    auto email = Load("email");
    auto expired = Load("expired");
    EXPECT_TRUE(my->AddCertificate(email.get(), &log));
    EXPECT_TRUE(log.Has("info: Successfully added certificate to certificate store."));
    EXPECT_TRUE(log.Has("cert_store_location: (registry) HKEY_CURRENT_USER/[Current User Certificate Store]"));
    // Adding a duplicate counts as success; the log alone tells it from a first insertion.
    EXPECT_TRUE(my->AddCertificate(email.get(), &log));
    EXPECT_TRUE(log.Has("info: Certificate already exists in store, no need to add."));
    // A null log is accepted. This certificate is expired, which the searches below depend on.
    EXPECT_TRUE(my->AddCertificate(expired.get(), nullptr));
    EXPECT_FALSE(my->AddCertificate(nullptr, &log));
    EXPECT_TRUE(log.Has("error: NULL value passed to addCertificate"));

    // The search ignores case and accepts part of a name.
    std::unique_ptr<Certificate> found(my->FindByNameOrEmail("ALICE exam", false));
    ASSERT_TRUE(found);
    EXPECT_STREQ(found->GetEmailAddress(), "alice@example.test");
    // The last argument admits expired certificates: the same search fails with false and succeeds
    // with true.
    EXPECT_FALSE(std::unique_ptr<Certificate>(my->FindByNameOrEmail("expired.example", false)));
    EXPECT_TRUE(std::unique_ptr<Certificate>(my->FindByNameOrEmail("expired.example", true)));
    EXPECT_TRUE(std::unique_ptr<Certificate>(my->FindEmailSigner("alice@example.test", false)));
    // A signer is found by the full address alone, so a missing first letter is enough to fail,
    // and a bare word fails even with expired certificates admitted.
    EXPECT_FALSE(std::unique_ptr<Certificate>(my->FindEmailSigner("lice@example.test", false)));
    EXPECT_FALSE(std::unique_ptr<Certificate>(my->FindEmailSigner("expired", true)));
    // The lookup uses issuer and serial number from the certificate info. The context returned
    // belongs to the caller and must be freed.
    PCCERT_CONTEXT bySerial = my->GetSubjectCertificate(email->GetContext()->pCertInfo);
    ASSERT_TRUE(bySerial);
    CertFreeCertificateContext(bySerial);

    // Only unexpired certificates with a linked key-exchange key are listed.
    XString container;
    container.SetFromUtf8("listing");
    // The link is made through the certificate found in the store, and the listing below, taken
    // from the store itself, must show it.
    ASSERT_TRUE(found->LinkPrivateKey(container, false, false, log));
    TextLog listing;
    my->LogContents(&listing);
    EXPECT_TRUE(listing.Has("certDN: C=US, O=Vornalt Tests, CN=Alice Example, E=alice@example.test"));
    // The store holds two certificates but one line is expected, since the expired one has no
    // place in the listing.
    EXPECT_EQ(std::count_if(listing.lines.begin(), listing.lines.end(), [](const std::string& l) { return l.rfind("certDN", 0) == 0; }), 1);
}

TEST_F(CertificateTest, FileAndRegistryStores)
{
    std::string path = config.path + "/mine.pem";
    {
        // With false as the second argument a missing file is created. The inner block ends the
        // store's life before openssl reads the file.
        std::unique_ptr<CertificateStore> file(OpenFileStore(path.c_str(), false, nullptr));
        ASSERT_TRUE(file);
        EXPECT_TRUE(std::filesystem::exists(path));
        torvane::StringBuffer where;
        file->Describe(where);
        EXPECT_EQ(Text(where), "(file) " + path);
        EXPECT_TRUE(file->Save(nullptr)); // an empty store
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
        auto server = Load("server");
        auto ca = Load("ca");
        EXPECT_TRUE(file->AddCertificate(server.get(), nullptr));
        EXPECT_TRUE(file->AddCertificate(ca.get(), nullptr));
    }
    // OpenSSL 3.2 and later list "CN=x", earlier ones "CN = x".
    std::string listed = pki::RunCommand("openssl crl2pkcs7 -nocrl -certfile " + path + " | openssl pkcs7 -print_certs -noout | sed 's/ = /=/g'");
    // Reading the file with openssl shows that both certificates were written in a form other
    // programs understand.
    EXPECT_NE(listed.find("CN=localhost"), std::string::npos);
    EXPECT_NE(listed.find("CN=Vornalt Test Root CA"), std::string::npos);

    TextLog log;
    std::string missing = config.path + "/none.pem";
    // With true a missing file is not created: the result is null, and the current directory is
    // logged to help explain a relative path.
    EXPECT_EQ(OpenFileStore(missing.c_str(), true, &log), nullptr);
    EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [](const std::string& l) { return l.rfind("CurrentDir: ", 0) == 0; }));

    // Registry locations: absent keys open nothing and say nothing.
    CertStoreSpec spec;
    EXPECT_EQ(spec.Open(true, &log), nullptr);
    spec.SetLibraryStore();
    // Earlier lines must go first, because the check below expects a completely empty log.
    log.lines.clear();
    EXPECT_EQ(spec.Open(true, &log), nullptr);
    EXPECT_TRUE(log.lines.empty());
    ExtPtrArray configured;
    OpenConfiguredStores(configured, true, &log);
    // The library store does not exist yet, so it is not counted; once it has been created below,
    // the same call gives 3.
    EXPECT_EQ(configured.GetCount(), 2); // machine and user personal stores
    // Frees the opened stores and empties the array, so the later count starts from zero.
    configured.DeleteAll();

    std::unique_ptr<CertificateStore> library(OpenOrCreateRegistryStore("Software/Torvane/SystemCertificates", &log));
    ASSERT_TRUE(library);
    torvane::StringBuffer where;
    library->Describe(where);
    // A store from this function cannot name its place; the one reopened through the specification
    // below can.
    EXPECT_EQ(Text(where), "unknown");
    auto email = Load("email");
    EXPECT_TRUE(library->AddCertificate(email.get(), nullptr));
    // Closed before reopening, so the certificate found afterwards must have come from stored
    // data.
    library.reset();
    std::unique_ptr<CertificateStore> reopened(spec.Open(true, nullptr));
    ASSERT_TRUE(reopened);
    where.Clear();
    reopened->Describe(where);
    EXPECT_EQ(Text(where), "(registry) HKEY_LOCAL_MACHINE/Software/Torvane/SystemCertificates");
    EXPECT_TRUE(std::unique_ptr<Certificate>(reopened->FindByNameOrEmail("alice@example.test", false)));
    OpenConfiguredStores(configured, true, nullptr);
    EXPECT_EQ(configured.GetCount(), 3);
    configured.DeleteAll();
}

TEST_F(CertificateTest, ChainsOverTheStores)
{
    // The intermediate goes into the user's CA store and the root into the machine's ROOT store,
    // so the builder has to search more than one place.
    ASSERT_TRUE(pki::AddToSystemStore("CA", CERT_SYSTEM_STORE_CURRENT_USER, "intermediate"));
    ASSERT_TRUE(pki::AddToSystemStore("ROOT", CERT_SYSTEM_STORE_LOCAL_MACHINE, "ca"));
    auto server = Load("server");
    CertChain chain;
    TextLog log;
    EXPECT_TRUE(chain.BuildForEmail(*server, log));
    // The e-mail form leaves out the root: the chain is server and intermediate, whereas Build
    // below gives all three.
    ASSERT_EQ(chain.GetCount(), 2);
    // The encoded size serves to recognise the intermediate.
    EXPECT_EQ(chain.GetContextAt(1)->cbCertEncoded, DWORD(Pki::Get().Der("intermediate").size()));
    // An index past the end gives null.
    EXPECT_EQ(chain.GetContextAt(2), nullptr);

    EXPECT_TRUE(chain.Build(*server, nullptr, log));
    ASSERT_EQ(chain.GetCount(), 3);
    EXPECT_TRUE(log.Has("nextCertDn: (CA User) O=Vornalt Tests, CN=Vornalt Test Intermediate"));
    EXPECT_TRUE(log.Has("nextCertDn: (ROOT) C=US, S=Test State, O=Vornalt Tests, CN=Vornalt Test Root CA"));
    EXPECT_TRUE(log.Has("info: Found self-issuer.  The chain is completed."));
    EXPECT_TRUE(log.Has("initialCertDn: O=Vornalt Tests, CN=localhost"));

    auto ca = Load("ca");
    log.lines.clear();
    // A self-issued certificate ends its own chain at once. The count of 1 also shows that Build
    // starts over instead of adding to the three entries from before.
    EXPECT_TRUE(chain.Build(*ca, nullptr, log));
    EXPECT_EQ(chain.GetCount(), 1);
    // The root is kept when it is the starting certificate itself.
    EXPECT_TRUE(chain.BuildForEmail(*ca, log));
    EXPECT_EQ(chain.GetCount(), 1);

    // Extra certificates come first, matched by the issuer's simple name.
    ExtPtrArray extra;
    // The array holds the released certificate, and the test deletes it after the build; the chain
    // does not take it over.
    extra.Append(Load("intermediate").release());
    log.lines.clear();
    EXPECT_TRUE(chain.Build(*server, &extra, log));
    // The stores hold the same intermediate, so the "(extra)" label proves that the supplied list
    // was searched first.
    EXPECT_TRUE(log.Has("nextCertDn: (extra) O=Vornalt Tests, CN=Vornalt Test Intermediate"));
    extra.DeleteAll();
}

TEST_F(CertificateTest, ChainFailuresAndStoreAvailability)
{
    auto server = Load("server");
    CertChain chain;
    TextLog log;
    // With both stores empty no issuer is found. Build reports failure but keeps the starting
    // certificate in the chain.
    EXPECT_FALSE(chain.Build(*server, nullptr, log));
    EXPECT_TRUE(log.Has("error: Failed to find end of auth chain"));
    EXPECT_EQ(chain.GetCount(), 1);
    // The e-mail form accepts an incomplete chain and succeeds with the server certificate alone.
    EXPECT_TRUE(chain.BuildForEmail(*server, log));
    EXPECT_EQ(chain.GetCount(), 1);

    // A machine AUTHROOT store that cannot be opened is not tried again by this process.
    std::string authroot = config.path + "/vornalt/certificates/machine/AUTHROOT";
    std::filesystem::create_directories(config.path + "/vornalt/certificates/machine");
    // A plain file where the store's folder belongs makes opening fail; its parent folder has to
    // exist first.
    pki::WriteFileText(authroot, "not a folder");
    log.lines.clear();
    chain.Build(*server, nullptr, log);
    // The value 1 means the store was still considered available when this build began.
    EXPECT_TRUE(log.Has("AUTHROOT: 1"));
    // The obstacle is removed, so the 0 logged by the next build can come just from the remembered
    // failure.
    std::filesystem::remove(authroot);
    log.lines.clear();
    chain.Build(*server, nullptr, log);
    EXPECT_TRUE(log.Has("AUTHROOT: 0"));
    // Availability is kept per store: the user's CA store is still tried.
    EXPECT_TRUE(log.Has("CA_User: 1"));
}
