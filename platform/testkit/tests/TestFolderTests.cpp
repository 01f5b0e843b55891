// A desktop test whose folder cannot be made fails, saying why, before it runs: its registry never
// falls back to the file system's root (StandInTmp.h).

#include "platform/testkit/Desktop.h"
#include "platform/testkit/tests/StandInTmp.h"

#include <gtest/gtest.h>

namespace {

// The fixture as gtest runs it around a test that does nothing: its TearDown after a SetUp that
// threw too.
struct EmptyDesktopTest : testkit::DesktopTest {
    void TestBody() override { }
    void Run()
    {
        try {
            SetUp();
        } catch (...) {
            TearDown();
            throw;
        }
        TearDown();
    }
};

const std::vector<testkit::FolderUse> kUses = {
    { "DesktopTest", [] { EmptyDesktopTest().Run(); },
        "cannot make /tmp/read-only/vornalt-desktop-XXXXXX: Read-only file system" },
};

} // namespace

TEST(TestFolderChild, TheSupportFailsSayingWhy) { testkit::ExpectTheUseFailsSayingWhy(kUses); }

TEST(TestFolder, ADesktopTestWhoseFolderCannotBeMadeFailsSayingWhyAndLeavesTmpAlone)
{
    testkit::ExpectEachUseFailsInAChild("TestFolderChild.TheSupportFailsSayingWhy", kUses);
}
