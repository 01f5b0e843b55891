// A foundation test whose folder cannot be made fails, saying why, before it writes: never at the
// file system's root (StandInTmp.h).

#include "components/foundation/tests/TestSupport.h"
#include "platform/testkit/tests/StandInTmp.h"

#include <gtest/gtest.h>

namespace {

const std::vector<testkit::FolderUse> kUses = {
    { "TempFolder", [] { TempFolder folder; }, "cannot make /tmp/read-only/vornalt-foundation-XXXXXX: Read-only file system" },
};

} // namespace

TEST(TestFolderChild, TheSupportFailsSayingWhy) { testkit::ExpectTheUseFailsSayingWhy(kUses); }

TEST(TestFolder, AFoundationTestWhoseFolderCannotBeMadeFailsSayingWhyAndLeavesTmpAlone)
{
    testkit::ExpectEachUseFailsInAChild("TestFolderChild.TheSupportFailsSayingWhy", kUses);
}
