// A crypto test whose folder cannot be made fails, saying why, and works in no folder it did not
// make: the test certificates are minted in the run's folder or nowhere, never under /tmp
// (StandInTmp.h).

#include "platform/crypto/tests/TestPki.h"
#include "platform/crypto/tests/TestTrust.h"
#include "platform/testkit/tests/StandInTmp.h"

#include <gtest/gtest.h>

namespace {

using vornalt::testpki::Pki;

const std::vector<testkit::FolderUse> kUses = {
    { "Pki without a run folder", [] { Pki::Get(); },
        "VORNALT_TEST_RUN_DIR is not set: the test certificates have no run folder", { "VORNALT_TEST_RUN_DIR=" } },
    { "Pki in a read-only run folder", [] { Pki::Get(); },
        "cannot make /tmp/read-only/shared/pki-new-XXXXXX: Read-only file system",
        { "VORNALT_TEST_RUN_DIR=/tmp/read-only" }, { "shared" } },
    { "ConfigFolder", [] { vornalt::testpki::ConfigFolder folder; },
        "cannot make /tmp/read-only/vornalt-config-XXXXXX: Read-only file system" },
    { "TrustForThisTest", [] { vornalt::testpki::TrustForThisTest({}); },
        "cannot make /tmp/read-only/vornalt-trust-XXXXXX: Read-only file system" },
};

} // namespace

TEST(TestFolderChild, TheSupportFailsSayingWhy) { testkit::ExpectTheUseFailsSayingWhy(kUses); }

TEST(TestFolder, ACryptoTestWhoseFolderCannotBeMadeFailsSayingWhyAndLeavesTmpAlone)
{
    testkit::ExpectEachUseFailsInAChild("TestFolderChild.TheSupportFailsSayingWhy", kUses);
}
