// A transport test whose folder cannot be made fails, saying why, and works in no folder it did
// not make: neither the process's folder nor the servers in it fall back to /tmp (StandInTmp.h).

#include "FtpTestSupport.h"
#include "TestPki.h"
#include "platform/testkit/tests/StandInTmp.h"

#include <gtest/gtest.h>

namespace {

const std::vector<testkit::FolderUse> kUses = {
    { "ProcessTempDir", [] { ftptest::ProcessTempDir(); },
        "cannot make /tmp/read-only/vornalt-ftp-XXXXXX: Read-only file system" },
    // Its root is made read-only and its upload folder writable by everyone, installed or not.
    { "Vsftpd", [] { ftptest::Vsftpd::Instance(); }, "cannot make /tmp/read-only/vornalt-ftp-XXXXXX: Read-only file system" },
    { "GetTestPki", [] { GetTestPki(); }, "cannot make /tmp/read-only/vornalt-pki-XXXXXX: Read-only file system" },
};

} // namespace

TEST(TestFolderChild, TheSupportFailsSayingWhy) { testkit::ExpectTheUseFailsSayingWhy(kUses); }

TEST(TestFolder, ATransportTestWhoseFolderCannotBeMadeFailsSayingWhyAndLeavesTmpAlone)
{
    testkit::ExpectEachUseFailsInAChild("TestFolderChild.TheSupportFailsSayingWhy", kUses);
}
