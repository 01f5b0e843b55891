// A zip test whose folder cannot be made fails, saying why, before it writes: never in the working
// folder (StandInTmp.h).

#include "components/zip/tests/PipelineTestSupport.h"
#include "platform/testkit/tests/StandInTmp.h"

#include <gtest/gtest.h>

namespace {

const std::vector<testkit::FolderUse> kUses = {
    { "TempDir", [] { pipeline_test::TempDir folder; },
        "cannot make /tmp/read-only/vornalt-pipeline-XXXXXX: Read-only file system" },
};

} // namespace

TEST(TestFolderChild, TheSupportFailsSayingWhy) { testkit::ExpectTheUseFailsSayingWhy(kUses); }

TEST(TestFolder, AZipTestWhoseFolderCannotBeMadeFailsSayingWhyAndLeavesTmpAlone)
{
    testkit::ExpectEachUseFailsInAChild("TestFolderChild.TheSupportFailsSayingWhy", kUses);
}
