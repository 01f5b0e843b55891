// A cipher test whose folder cannot be made fails, saying why, before it writes: never at the file
// system's root (StandInTmp.h).

#include "components/crypto/tests/CryptoTestSupport.h"
#include "platform/testkit/tests/StandInTmp.h"

#include <gtest/gtest.h>

namespace {

const std::vector<testkit::FolderUse> kUses = {
    { "TemporaryFolder", [] { TemporaryFolder folder; },
        "cannot make /tmp/read-only/vornalt-crypto-XXXXXX: Read-only file system" },
};

} // namespace

TEST(TestFolderChild, TheSupportFailsSayingWhy) { testkit::ExpectTheUseFailsSayingWhy(kUses); }

TEST(TestFolder, ACipherTestWhoseFolderCannotBeMadeFailsSayingWhyAndLeavesTmpAlone)
{
    testkit::ExpectEachUseFailsInAChild("TestFolderChild.TheSupportFailsSayingWhy", kUses);
}
