// An HTTP test whose folder cannot be made fails, saying why, and the program goes on: its folder
// is never made from a null pointer (StandInTmp.h; nginx's folder in HttpNginxTest.cpp).

#include "components/net/http/tests/HttpTestSupport.h"
#include "platform/testkit/tests/StandInTmp.h"

#include <gtest/gtest.h>

namespace {

const std::vector<testkit::FolderUse> kUses = {
    { "TempFolder", [] { httptest::TempFolder folder; },
        "cannot make /tmp/read-only/vornalt-http-XXXXXX: Read-only file system" },
};

} // namespace

TEST(TestFolderChild, TheSupportFailsSayingWhy) { testkit::ExpectTheUseFailsSayingWhy(kUses); }

TEST(TestFolder, AnHttpTestWhoseFolderCannotBeMadeFailsSayingWhyAndLeavesTmpAlone)
{
    testkit::ExpectEachUseFailsInAChild("TestFolderChild.TheSupportFailsSayingWhy", kUses);
}
