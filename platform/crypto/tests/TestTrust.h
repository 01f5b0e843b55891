#pragma once
// A CA trusted for one test. A test program run whole runs its tests one after another in one
// process, so a CA that one test trusted for the rest of the process would be trusted in every
// test after it, and a check that a certificate is refused before its CA is trusted would fail.

#include "platform/base/Registry.h"
#include "platform/crypto/CertStore.h"
#include "platform/testkit/MadeFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace vornalt::testpki {

namespace detail {

// Ends, at the end of each test, the trust that test gave.
class TrustOfOneTest : public testing::EmptyTestEventListener {
public:
    std::string folder; // the configuration folder of the test that trusts, empty when none does

    void OnTestEnd(const testing::TestInfo&) override
    {
        if (folder.empty())
            return;
        SetRegistryFolderForTesting("");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        folder.clear();
    }
};

} // namespace detail

// Adds the DER certificate `ca` to the current user's "ROOT" store in a configuration folder of
// the running test's own (its registry too), which the process uses until that test ends; then
// the default configuration folder is in force again, as every test finds it, and the test's
// folder goes. Called from a test (or its fixture); true when the CA is trusted. Throws, saying
// why, when the folder cannot be made.
inline bool TrustForThisTest(const std::vector<unsigned char>& ca)
{
    static detail::TrustOfOneTest* const trust = [] {
        auto* listener = new detail::TrustOfOneTest;
        testing::UnitTest::GetInstance()->listeners().Append(listener); // they own it
        return listener;
    }();
    if (trust->folder.empty()) {
        trust->folder = testkit::MadeFolder((std::filesystem::temp_directory_path() / "vornalt-trust-XXXXXX").string());
    }
    SetRegistryFolderForTesting(trust->folder);
    HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "ROOT");
    const bool added = root && !ca.empty()
        && CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, ca.data(), DWORD(ca.size()),
            CERT_STORE_ADD_USE_EXISTING, nullptr);
    if (root)
        CertCloseStore(root, 0);
    return added;
}

} // namespace vornalt::testpki
