// A mail test whose folder cannot be made fails, saying why, and works in no folder it did not
// make: neither the peers nor exim fall back to /tmp (StandInTmp.h).

#include "components/mail/tests/MimeTestSupport.h"
#include "components/mail/tests/SmtpTestSupport.h"
#include "platform/testkit/tests/StandInTmp.h"

#include <gtest/gtest.h>

namespace {

const std::vector<testkit::FolderUse> kUses = {
    { "TempFolder", [] { smtptest::TempFolder(); },
        "cannot make /tmp/read-only/vornalt-smtp-XXXXXX: Read-only file system" },
    { "ScriptedPeer", [] { smtptest::ScriptedPeer("normal"); },
        "cannot make /tmp/read-only/vornalt-smtp-XXXXXX: Read-only file system" },
    // exim's folder is opened to every user before exim starts, whether it is installed or not.
    { "EximPeer", [] { smtptest::EximPeer(); }, "cannot make /tmp/read-only/vornalt-smtp-XXXXXX: Read-only file system" },
    { "mimetest::TempFolder", [] { mimetest::TempFolder folder; },
        "cannot make /tmp/read-only/mime-test-XXXXXX: Read-only file system" },
};

} // namespace

TEST(TestFolderChild, TheSupportFailsSayingWhy) { testkit::ExpectTheUseFailsSayingWhy(kUses); }

TEST(TestFolder, AMailTestWhoseFolderCannotBeMadeFailsSayingWhyAndLeavesTmpAlone)
{
    testkit::ExpectEachUseFailsInAChild("TestFolderChild.TheSupportFailsSayingWhy", kUses);
}
