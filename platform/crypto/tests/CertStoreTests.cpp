/*
 * Exercises certificate stores kept in memory, in the user's configuration folder, in files and
 * under a registry key. Tests of the CertStore fixture own a ConfigFolder, and the paths they
 * check lie below it. What a store writes is checked from outside: by file modes, by the openssl
 * program, or by a second run of this same test program. That second run is started by RunChild
 * and executes just the CertStoreChild test, which finds the parent's folder through the
 * environment. Stores are closed before their contents are read back by another process or through
 * a new handle.
 */
#include "platform/crypto/CertStore.h"

#include "platform/crypto/CryptProv.h"

#include "platform/base/LastError.h"
#include "platform/base/Registry.h"
#include "platform/crypto/tests/CryptTestSupport.h"
#include "platform/testmain/ChildRuns.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vornalt::testpki;

namespace {

// Set by RunChild in the child process; the child test skips itself without it.
constexpr const char* kChildEnv = "VORNALT_CERTSTORE_CHILD";

// Upper-case hex, the form Pki::Sha1 is compared in. A failed property call gives an empty string,
// which matches no fingerprint, so the comparison in the test fails.
std::string Thumbprint(PCCERT_CONTEXT context)
{
    BYTE hash[20];
    DWORD size = sizeof hash;
    if (!CertGetCertificateContextProperty(context, CERT_SHA1_HASH_PROP_ID, hash, &size))
        return "";
    char hex[41];
    for (int i = 0; i < 20; ++i)
        std::snprintf(hex + 2 * i, 3, "%02X", hash[i]);
    return hex;
}

// The enumeration frees the context passed in as the previous one, so the loop frees nothing
// itself. When it returns null, the last context has been released as well. The list keeps the
// store's order.
std::vector<std::string> Thumbprints(HCERTSTORE store)
{
    std::vector<std::string> out;
    for (PCCERT_CONTEXT context = CertEnumCertificatesInStore(store, nullptr); context;
         context = CertEnumCertificatesInStore(store, context))
        out.push_back(Thumbprint(context));
    return out;
}

// Returns the child's exit code: 0 when its test run succeeds, 127 when the program cannot be
// started, and -1 when waiting fails or a signal ended the child.
int RunChild(const std::string& config)
{
    pid_t pid = fork();
    if (pid == 0) {
        // Set after the fork, so the parent's own environment stays unchanged.
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv(kChildEnv, "1", 1);
        execl(testmain::kThisProgram, "certstore-child", "--gtest_filter=CertStoreChild.ReadsWhatTheParentStored",
            "--gtest_brief=1", static_cast<char*>(nullptr));
        // _exit and not exit: the child must not run the parent's exit handlers or flush its
        // copied output buffers a second time.
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A missing file gives 0, which equals neither 0700 nor 0600, so one comparison covers both
// existence and permissions.
mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// The test framework builds a new fixture for each test, so stores and keys written by one test go
// to that test's own ConfigFolder.
class CertStore : public ::testing::Test {
protected:
    ConfigFolder config;
};

} // namespace

// Stores a certificate with a key-provider property and a private key, closes everything, then
// lets a child process look for them. The container name "alice-keys" ties the two halves
// together: the property names it, and the key is imported into it.
TEST_F(CertStore, SystemStorePersistsForAnotherProcess)
{
    if (const std::string why = testmain::WhyThisProgramCannotStartAgain(); !why.empty())
        GTEST_SKIP() << why;
    {
        // The block ends the store's life before the child starts, so the child depends on what
        // reached the disk.
        auto my = OpenSystem("MY", CERT_SYSTEM_STORE_CURRENT_USER);
        ASSERT_TRUE(my);
        auto email = LoadContext("email");
        PCCERT_CONTEXT stored = nullptr;
        // The last argument receives the store's own context. The property below has to be set on
        // that one, since email belongs to no store and a change to it would not be saved.
        ASSERT_TRUE(CertAddCertificateContextToStore(my.get(), email.get(), CERT_STORE_ADD_NEW, &stored));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->hCertStore, my.get());
        std::u16string container = u"alice-keys";
        CRYPT_KEY_PROV_INFO info {};
        info.pwszContainerName = container.data();
        info.dwProvType = 1;
        info.dwKeySpec = AT_KEYEXCHANGE;
        ASSERT_TRUE(CertSetCertificateContextProperty(stored, CERT_KEY_PROV_INFO_PROP_ID, 0, &info));
        CertFreeCertificateContext(stored);
    }
    // A key stored through the provider, for the other process too.
    HCRYPTPROV provider = 0;
    // The new key set has to come first: it makes the container folder into which openssl then
    // writes exchange.pem. The provider reads that file as the container's exchange key.
    ASSERT_TRUE(CryptAcquireContextA(&provider, "staging", nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET));
    RunCommand("openssl genrsa -out " + config.path + "/vornalt/keys/user/staging/exchange.pem 1024");
    HCRYPTKEY key = 0;
    ASSERT_TRUE(CryptGetUserKey(provider, AT_KEYEXCHANGE, &key));
    DWORD size = 0;
    // With no export key given, the blob is not encrypted, so it can be imported into another
    // container as it is.
    ASSERT_TRUE(CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, nullptr, &size));
    std::vector<BYTE> blob(size);
    ASSERT_TRUE(CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, blob.data(), &size));
    CryptDestroyKey(key);
    CryptReleaseContext(provider, 0);
    ASSERT_TRUE(CryptAcquireContextA(&provider, "alice-keys", nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET));
    // CRYPT_EXPORTABLE is needed because the child exports this key again as a private key blob.
    ASSERT_TRUE(CryptImportKey(provider, blob.data(), size, 0, CRYPT_EXPORTABLE, &key));
    CryptDestroyKey(key);
    CryptReleaseContext(provider, 0);

    std::string folder = config.path + "/vornalt/certificates/user/MY";
    EXPECT_EQ(ModeOf(config.path + "/vornalt/certificates"), 0700u);
    EXPECT_EQ(ModeOf(folder), 0700u);
    // The certificate and its key-provider data lie side by side under the same SHA-1 name, both
    // readable by the owner alone.
    EXPECT_EQ(ModeOf(folder + "/" + Pki::Get().Sha1("email") + ".cer"), 0600u);
    EXPECT_EQ(ModeOf(folder + "/" + Pki::Get().Sha1("email") + ".key"), 0600u);
    EXPECT_EQ(RunChild(config.path), 0);
}

// A plain TEST without the fixture: a ConfigFolder of its own could hide the folder that the
// parent passed in XDG_CONFIG_HOME. In an ordinary run the variable is unset and the test is
// skipped.
TEST(CertStoreChild, ReadsWhatTheParentStored)
{
    if (!getenv(kChildEnv))
        GTEST_SKIP() << "run by SystemStorePersistsForAnotherProcess";
    // Lower case on purpose of the check: "my" has to open the store that the parent wrote as
    // "MY".
    auto my = OpenSystem("my", CERT_SYSTEM_STORE_CURRENT_USER, CERT_STORE_READONLY_FLAG);
    ASSERT_TRUE(my);
    ASSERT_EQ(Thumbprints(my.get()), std::vector<std::string> { Pki::Get().Sha1("email") });
    // Starting from null gives the first certificate with a reference, which is freed once the
    // property has been read.
    PCCERT_CONTEXT context = CertEnumCertificatesInStore(my.get(), nullptr);
    DWORD size = 0;
    ASSERT_TRUE(CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size));
    std::vector<BYTE> buffer(size);
    ASSERT_TRUE(CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size));
    auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
    EXPECT_EQ(std::u16string(info->pwszContainerName), u"alice-keys");
    EXPECT_EQ(info->dwKeySpec, AT_KEYEXCHANGE);
    // Read-only: no changes.
    auto ca = LoadContext("ca");
    EXPECT_FALSE(CertAddCertificateContextToStore(my.get(), ca.get(), CERT_STORE_ADD_NEW, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    CertFreeCertificateContext(context);
    // The same store name under the machine location is a separate store, so the user's
    // certificate must not show up there.
    auto other = OpenSystem("MY", CERT_SYSTEM_STORE_LOCAL_MACHINE);
    EXPECT_EQ(CertStoreCount(other.get()), 0u);

    HCRYPTPROV provider = 0;
    ASSERT_TRUE(CryptAcquireContextA(&provider, "alice-keys", nullptr, PROV_RSA_FULL, 0));
    HCRYPTKEY key = 0;
    ASSERT_TRUE(CryptGetUserKey(provider, AT_KEYEXCHANGE, &key));
    ASSERT_TRUE(CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, nullptr, &size));
    // The size of a 1024-bit key blob: 20 bytes of headers (8 + 12), a 128-byte modulus, five
    // 64-byte values (two primes, two exponents, one coefficient) and the 128-byte private
    // exponent, 596 in total.
    EXPECT_EQ(size, 20u + 128 + 5 * 64 + 128);
    CryptDestroyKey(key);
    CryptReleaseContext(provider, 0);
}

// Adds the same certificate again under different dispositions, so the count shows which of them
// replace and which duplicate.
TEST_F(CertStore, AddDispositions)
{
    StorePtr store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
    auto server = LoadContext("server");
    EXPECT_TRUE(CertAddCertificateContextToStore(store.get(), server.get(), CERT_STORE_ADD_NEW, nullptr));
    EXPECT_FALSE(CertAddCertificateContextToStore(store.get(), server.get(), CERT_STORE_ADD_NEW, nullptr));
    EXPECT_EQ(GetLastError(), CRYPT_E_EXISTS);
    // A certificate is not newer than itself, so this is refused like ADD_NEW.
    EXPECT_FALSE(CertAddCertificateContextToStore(store.get(), server.get(), CERT_STORE_ADD_NEWER, nullptr));
    EXPECT_EQ(GetLastError(), CRYPT_E_EXISTS);
    PCCERT_CONTEXT existing = nullptr;
    // Succeeds without adding and hands out the entry already present, with a reference that the
    // test has to free.
    EXPECT_TRUE(CertAddCertificateContextToStore(store.get(), server.get(), CERT_STORE_ADD_USE_EXISTING, &existing));
    EXPECT_NE(existing, nullptr);
    CertFreeCertificateContext(existing);
    // The old entry goes as the new one comes, so the count stays at 1. ADD_ALWAYS below skips the
    // duplicate check and makes it 2.
    EXPECT_TRUE(CertAddCertificateContextToStore(store.get(), server.get(), CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
    EXPECT_EQ(CertStoreCount(store.get()), 1u);
    EXPECT_TRUE(CertAddCertificateContextToStore(store.get(), server.get(), CERT_STORE_ADD_ALWAYS, nullptr));
    EXPECT_EQ(CertStoreCount(store.get()), 2u);
    // A disposition the store does not know has to fail and not fall back to a default.
    EXPECT_FALSE(CertAddCertificateContextToStore(store.get(), server.get(), 99, nullptr));
}

TEST_F(CertStore, Searches)
{
    StorePtr store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
    for (const char* name : { "server", "ca", "intermediate", "email" }) {
        auto context = LoadContext(name);
        ASSERT_TRUE(CertAddCertificateContextToStore(store.get(), context.get(), CERT_STORE_ADD_NEW, nullptr));
    }
    auto server = LoadContext("server");
    // Walks up the chain one step at a time: server leads to intermediate, and intermediate leads
    // to the root.
    ContextPtr issuer(CertFindCertificateInStore(store.get(), X509_ASN_ENCODING, 0, CERT_FIND_ISSUER_OF, server.get(), nullptr));
    ASSERT_TRUE(issuer);
    EXPECT_EQ(Thumbprint(issuer.get()), Pki::Get().Sha1("intermediate"));
    ContextPtr root(CertFindCertificateInStore(store.get(), X509_ASN_ENCODING, 0, CERT_FIND_ISSUER_OF, issuer.get(), nullptr));
    ASSERT_TRUE(root);
    EXPECT_EQ(Thumbprint(root.get()), Pki::Get().Sha1("ca"));
    // The root is its own issuer; nothing after it issued the root.
    PCCERT_CONTEXT again = CertFindCertificateInStore(store.get(), X509_ASN_ENCODING, 0, CERT_FIND_ISSUER_OF, root.get(), nullptr);
    ASSERT_TRUE(again);
    // Passing again as the previous context continues the search after it and also frees it, so
    // the test must not free it itself.
    EXPECT_EQ(CertFindCertificateInStore(store.get(), X509_ASN_ENCODING, 0, CERT_FIND_ISSUER_OF, root.get(), again), nullptr);
    EXPECT_EQ(GetLastError(), CRYPT_E_NOT_FOUND);

    // This lookup goes by issuer and serial number together, since a serial is unique only within
    // one issuer.
    ContextPtr bySerial(CertGetSubjectCertificateFromStore(store.get(), X509_ASN_ENCODING, server->pCertInfo));
    ASSERT_TRUE(bySerial);
    EXPECT_EQ(Thumbprint(bySerial.get()), Pki::Get().Sha1("server"));

    auto emailDer = Pki::Get().Der("email");
    ContextPtr email(CertCreateCertificateContext(X509_ASN_ENCODING, emailDer.data(), DWORD(emailDer.size())));
    BYTE hash[20];
    DWORD size = sizeof hash;
    CertGetCertificateContextProperty(email.get(), CERT_SHA1_HASH_PROP_ID, hash, &size);
    // The blob points at the local hash without copying it, so hash has to stay alive during the
    // search.
    CRYPT_HASH_BLOB blob { 20, hash };
    ContextPtr byHash(CertFindCertificateInStore(store.get(), X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &blob, nullptr));
    ASSERT_TRUE(byHash);
    // Matches part of the subject and ignores case: the stored subject reads "CN=Alice Example"
    // among other parts.
    ContextPtr byName(CertFindCertificateInStore(store.get(), X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_A, "alice EXAMPLE", nullptr));
    ASSERT_TRUE(byName);
    EXPECT_EQ(Thumbprint(byName.get()), Pki::Get().Sha1("email"));
}

TEST_F(CertStore, FileStoreWrittenByUsIsReadByOpenssl)
{
    std::string path = config.path + "/bundle.pem";
    // Opening without the read-only flag creates the missing file at once, with mode 0600, before
    // anything is saved.
    StorePtr store(CertOpenStore(CERT_STORE_PROV_FILENAME_A, 0, 0, 0, path.c_str()));
    ASSERT_TRUE(store);
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(CertStoreCount(store.get()), 0u);
    for (const char* name : { "server", "intermediate", "ca" }) {
        auto context = LoadContext(name);
        ASSERT_TRUE(CertAddCertificateContextToStore(store.get(), context.get(), CERT_STORE_ADD_NEW, nullptr));
    }
    // The target argument is null, and the checks below then read the result from the path the
    // store was opened with.
    ASSERT_TRUE(CertSaveStore(store.get(), X509_ASN_ENCODING, CERT_STORE_SAVE_AS_STORE, CERT_STORE_SAVE_TO_FILE, nullptr, 0));
    // OpenSSL 3.2 and later list "CN=x", earlier ones "CN = x".
    const std::string oneForm = " | sed 's/ = /=/g'";
    std::string listed = RunCommand("openssl crl2pkcs7 -nocrl -certfile " + path + " | openssl pkcs7 -print_certs -noout" + oneForm);
    EXPECT_NE(listed.find("CN=localhost"), std::string::npos) << listed;
    EXPECT_NE(listed.find("CN=Vornalt Test Intermediate"), std::string::npos);
    EXPECT_NE(listed.find("CN=Vornalt Test Root CA"), std::string::npos);
    // openssl checks the first certificate in the file, which is the server's because it was added
    // first. The root and the intermediate come from the PKI's own files, so the chain does not
    // depend on the rest of the bundle.
    EXPECT_EQ(RunCommand("openssl verify -CAfile " + Pki::Get().Pem("ca") + " -untrusted " + Pki::Get().Pem("intermediate") + " " + path),
        path + ": OK\n");

    // Fewer certificates, saved again: the file is cut, not left with the old tail.
    PCCERT_CONTEXT first = CertEnumCertificatesInStore(store.get(), nullptr);
    // Deleting also consumes the reference passed in, so first must not be used or freed
    // afterwards. The next line asks for the first entry again; the two calls remove server and
    // intermediate and leave the root.
    ASSERT_TRUE(CertDeleteCertificateFromStore(first));
    ASSERT_TRUE(CertDeleteCertificateFromStore(CertEnumCertificatesInStore(store.get(), nullptr)));
    ASSERT_TRUE(CertSaveStore(store.get(), X509_ASN_ENCODING, CERT_STORE_SAVE_AS_STORE, CERT_STORE_SAVE_TO_FILE, nullptr, 0));
    // Equal byte for byte to the root's own PEM file, so neither old data nor extra text may
    // remain.
    EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(Pki::Get().Pem("ca")));

    // A PKCS#7 bundle in DER for openssl.
    std::string p7 = config.path + "/bundle.p7b";
    // Saves to a different file by name, leaving the store's own file alone. p7.data() is used
    // because the parameter is not const.
    ASSERT_TRUE(CertSaveStore(store.get(), X509_ASN_ENCODING, CERT_STORE_SAVE_AS_PKCS7, CERT_STORE_SAVE_TO_FILENAME_A, p7.data(), 0));
    listed = RunCommand("openssl pkcs7 -inform DER -in " + p7 + " -print_certs -noout" + oneForm);
    EXPECT_NE(listed.find("CN=Vornalt Test Root CA"), std::string::npos) << listed;
}

TEST_F(CertStore, FileStoresWrittenByOpensslAreRead)
{
    const auto& pki = Pki::Get();
    std::string pem = config.path + "/chain.pem", p7b = config.path + "/chain.p7b", der = config.path + "/one.der",
                p7pem = config.path + "/chain.p7.pem";
    // The concatenated file sets the order, server before intermediate, and the two PKCS#7 files
    // are made from it.
    RunCommand("cat " + pki.Pem("server") + " " + pki.Pem("intermediate") + " > " + pem);
    RunCommand("openssl crl2pkcs7 -nocrl -certfile " + pem + " -outform DER -out " + p7b);
    RunCommand("openssl crl2pkcs7 -nocrl -certfile " + pem + " -out " + p7pem);
    RunCommand("cp " + pki.Path("ca.der") + " " + der);
    const std::vector<std::string> chain { pki.Sha1("server"), pki.Sha1("intermediate") };
    // The same call opens PEM, PKCS#7 in DER and PKCS#7 in PEM without being told which, so the
    // format has to be found from the contents. The lists are compared in order too.
    for (const auto& path : { pem, p7b, p7pem }) {
        StorePtr store(CertOpenStore(CERT_STORE_PROV_FILENAME_A, 0, 0, CERT_STORE_READONLY_FLAG, path.c_str()));
        ASSERT_TRUE(store) << path;
        EXPECT_EQ(Thumbprints(store.get()), chain) << path;
    }
    StorePtr single(CertOpenStore(CERT_STORE_PROV_FILENAME_A, 0, 0, CERT_STORE_READONLY_FLAG, der.c_str()));
    ASSERT_TRUE(single);
    EXPECT_EQ(Thumbprints(single.get()), std::vector<std::string> { pki.Sha1("ca") });

    // A damaged file is refused, and left as it was.
    std::string damaged = config.path + "/damaged.p7b";
    auto bytes = ReadFileBytes(p7b);
    // The erase below needs at least 40 bytes. Losing them leaves an outer length that announces
    // more data than the file has.
    ASSERT_GT(bytes.size(), 40u);
    bytes.erase(bytes.end() - 40, bytes.end());
    WriteFileText(damaged, std::string(bytes.begin(), bytes.end()));
    // Opened for writing, the mode in which a missing file would be created, so the check below
    // matters: refusing the file must not rewrite it.
    EXPECT_EQ(CertOpenStore(CERT_STORE_PROV_FILENAME_A, 0, 0, 0, damaged.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), CRYPT_E_FILE_ERROR);
    EXPECT_EQ(ReadFileBytes(damaged), bytes);
    std::string missing = config.path + "/missing.pem";
    // With the read-only flag a missing file is an error and is not created.
    EXPECT_EQ(CertOpenStore(CERT_STORE_PROV_FILENAME_A, 0, 0, CERT_STORE_READONLY_FLAG, missing.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

// The store lives under a registry key that the caller opens and passes in. The first open has to
// fail, which shows that the key is absent until the test creates it.
TEST_F(CertStore, RegistryStoreNeedsItsKeyAndPersists)
{
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Torvane\\SystemCertificates", 0, KEY_READ, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Torvane\\SystemCertificates", 0, nullptr, 0, KEY_ALL_ACCESS,
                  nullptr, &key, nullptr), ERROR_SUCCESS);
    {
        StorePtr store(CertOpenStore(CERT_STORE_PROV_REG, 0, 0, 0, key));
        // The caller's handle is closed while the store is still in use, so the store has to keep
        // its own hold on the key.
        RegCloseKey(key);
        ASSERT_TRUE(store);
        auto email = LoadContext("email");
        // With no earlier copy in the store, ADD_NEWER has nothing to compare and simply adds.
        ASSERT_TRUE(CertAddCertificateContextToStore(store.get(), email.get(), CERT_STORE_ADD_NEWER, nullptr));
    }
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Torvane\\SystemCertificates", 0, KEY_READ, &key), ERROR_SUCCESS);
    // A new key handle and a new store, after the first store has gone with its block, so the
    // certificate has to come from the registry.
    StorePtr store(CertOpenStore(CERT_STORE_PROV_REG, 0, 0, CERT_STORE_READONLY_FLAG, key));
    RegCloseKey(key);
    ASSERT_TRUE(store);
    EXPECT_EQ(Thumbprints(store.get()), std::vector<std::string> { Pki::Get().Sha1("email") });
}
