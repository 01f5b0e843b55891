/*
 * Fills in the certificate paths and a scratch folder once per process, and hands out the same
 * constant record on every call. The folder lives as long as the static holder, while trust in the
 * CA is a separate step that lasts for one test.
 */
#include "TestPki.h"

#include "platform/crypto/tests/TestPki.h"
#include "platform/crypto/tests/TestTrust.h"
#include "platform/testkit/MadeFolder.h"

#include <filesystem>

namespace {

// The certificates come from the crypto tests' shared set; the folder is this process's own.
struct PkiHolder {
    TestPki pki;
    PkiHolder()
    {
        pki.folder = testkit::MadeFolder((std::filesystem::temp_directory_path() / "vornalt-pki-XXXXXX").string());
        const vornalt::testpki::Pki& set = vornalt::testpki::Pki::Get();
        auto pair = [&](const char* name, std::string& cert, std::string& key) {
            cert = set.Path(std::string(name) + ".pem");
            key = set.Path(std::string(name) + ".key");
        };
        pki.caCert = set.Pem("ca");
        pair("leaf", pki.serverCert, pki.serverKey);
        pair("expired", pki.expiredCert, pki.expiredKey);
        pair("other", pki.wrongNameCert, pki.wrongNameKey);
        pair("selfsigned", pki.selfSignedCert, pki.selfSignedKey);
        pair("client", pki.clientCert, pki.clientKey);
    }
    // Removal errors go into a code that is dropped: this runs at process exit, where an exception
    // leaving a destructor would end the program.
    ~PkiHolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(pki.folder, ignored);
    }
};

} // namespace

const TestPki& GetTestPki()
{
    static PkiHolder holder;
    return holder.pki;
}

bool TrustTestCa()
{
    return vornalt::testpki::TrustForThisTest(vornalt::testpki::Pki::Get().Der("ca"));
}
