// Stack files hold the delivery actions' passwords in plain text: a stack that holds one is
// written readable by its owner alone, whatever the umask, and an existing file that is stricter
// keeps its mode.

#include "PostProcessTestSupport.h"

#include "engine/ActionRegistry.h"
#include "engine/ActionStack.h"
#include "engine/ResultCodes.h"
#include "platform/base/tests/ForeignOwnerSupport.h"
#include "postprocess/PostProcessActions.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace pptest;

namespace {

class StackFilePrivacy : public ScratchTest {
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        RegisterPostProcessActions();
        m_umask = ::umask(022);
    }
    void TearDown() override
    {
        ::umask(m_umask);
        ScratchTest::TearDown();
    }

    // Saves a stack of one action of `type` whose `property` is `value`; returns the file's mode.
    unsigned SaveStack(const fs::path& path, const std::u16string& type, const std::u16string& property,
        const std::u16string& value)
    {
        auto stack = RefPtr<CActionStack>::Adopt(new CActionStack);
        auto action = RefPtr<CAction>::Adopt(CreateActionByType(type));
        EXPECT_TRUE(action);
        if (!action)
            return 0;
        EXPECT_TRUE(action->SetPropertyString(property, value));
        stack->InsertAction(action.get(), -1);
        EXPECT_EQ(stack->SaveToFile(U(path)), RESULT_SUCCESS);
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0);
        // Read back by its owner, as root reads any file.
        if (!(info.st_mode & S_IRUSR)) {
            EXPECT_EQ(::chmod(path.c_str(), (info.st_mode & 07777) | S_IRUSR), 0);
        }
        EXPECT_NE(ReadFile(path).find(N(value)), std::string::npos) << "the value was not written";
        return info.st_mode & 07777;
    }

    // A stack of one action of `type` whose `property` is `value`, not saved yet.
    static RefPtr<CActionStack> StackOf(const std::u16string& type, const std::u16string& property,
        const std::u16string& value)
    {
        auto stack = RefPtr<CActionStack>::Adopt(new CActionStack);
        auto action = RefPtr<CAction>::Adopt(CreateActionByType(type));
        EXPECT_TRUE(action);
        if (action) {
            EXPECT_TRUE(action->SetPropertyString(property, value));
            stack->InsertAction(action.get(), -1);
        }
        return stack;
    }

    // Every regular file in the scratch folder that holds `text` (links are not followed), with
    // its mode and owner.
    struct Holder {
        std::string name;
        unsigned mode;
        uid_t owner;
    };
    std::vector<Holder> FilesHolding(const std::string& text) const
    {
        std::vector<Holder> holders;
        for (const auto& entry : fs::directory_iterator(Root())) {
            struct stat info {};
            if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
                continue;
            if (ReadFile(entry.path()).find(text) != std::string::npos)
                holders.push_back({ entry.path().filename().string(), unsigned(info.st_mode & 07777), info.st_uid });
        }
        return holders;
    }

    mode_t m_umask = 022;
};

} // namespace

TEST_F(StackFilePrivacy, AStackThatHoldsAPasswordIsReadableByItsOwnerAlone)
{
    struct Case {
        const char16_t* type;
        const char16_t* property;
        const char16_t* value;
        int existing; // the mode of the file saved over; -1: no file
        unsigned mode;
    };
    const Case cases[] = {
        { u"builtin_ftp", u"kPropPassword", u"ftp secret", -1, 0600 },
        { u"builtin_email", u"smtp_Pass", u"mail secret", 0644, 0600 },
        { u"builtin_zipall", u"kPropPassword", u"zip secret", 0664, 0600 },
        { u"builtin_flickr", u"flickr_authkey", u"72157-token", 0640, 0600 },
        // Stricter than that already: kept.
        { u"builtin_ftp", u"kPropPassword", u"ftp secret", 0600, 0600 },
        { u"builtin_ftp", u"kPropPassword", u"ftp secret", 0200, 0200 },
        // No password: the usual mode, or the mode of the file it replaces.
        { u"builtin_ftp", u"username", u"ann", -1, 0644 },
        { u"builtin_ftp", u"kPropPassword", u"", 0664, 0664 },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(N(c.type) + " " + N(c.property) + " " + std::to_string(c.existing));
        const fs::path path = Root() / ("stack-" + std::to_string(++n) + ".stack");
        if (c.existing >= 0) {
            WriteFile(path, "<stack/>");
            ASSERT_EQ(::chmod(path.c_str(), mode_t(c.existing)), 0);
        }
        EXPECT_EQ(SaveStack(path, c.type, c.property, c.value), c.mode);
    }
}

// The stack saved over a file that another user owns (in a folder of ours) is a new file, ours,
// and private: the mode of the file it replaces cannot be changed by us, and must not be copied.
TEST_F(StackFilePrivacy, AStackSavedOverAnotherUsersFileIsOursAndPrivate)
{
    struct Case {
        const char16_t* type;
        const char16_t* property;
        const char16_t* value;
        unsigned existing;
        unsigned mode;
    };
    const Case cases[] = {
        { u"builtin_ftp", u"kPropPassword", u"ftp secret", 0666, 0600 },
        { u"builtin_email", u"smtp_Pass", u"mail secret", 0644, 0600 },
        // No password: the mode of the file it replaces, as before.
        { u"builtin_ftp", u"username", u"ann", 0664, 0664 },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(N(c.property) + " over " + std::to_string(c.existing));
        const fs::path path = Root() / ("theirs-" + std::to_string(++n) + ".stack");
        WriteFile(path, "<stack/>");
        ASSERT_EQ(::chmod(path.c_str(), c.existing), 0);
        if (std::string why = foreign_owner::GiveToAnotherUser(path); !why.empty())
            GTEST_SKIP() << why;
        auto stack = StackOf(c.type, c.property, c.value);
        int result = -1;
        if (std::string why = foreign_owner::RunAsAnotherUserWould([&] { result = stack->SaveToFile(U(path)); });
            !why.empty())
            GTEST_SKIP() << why;
        EXPECT_EQ(result, RESULT_SUCCESS);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_NE(ReadFile(path).find(N(c.value)), std::string::npos);
    }
}

// A path is the name it gives, blanks at its ends included; a symbolic link whose target does not
// exist yet is written through as any other path. The password lands in one file, private, at the
// name asked for, and reads back from there.
TEST_F(StackFilePrivacy, ThePasswordLandsInOnePrivateFileUnderTheNameGiven)
{
    struct Case {
        const char* name;
        std::string given;   // the path saved to, under the scratch folder
        std::string linkTo;  // when set, `given` is first made a link to this missing name
    };
    const Case cases[] = {
        { "a blank at the end", "trip.stack ", "" },
        { "a blank at the start", " trip.stack", "" },
        { "blanks and a tab at both ends", " \ttrip.stack  ", "" },
        { "a link to a missing file", "linked.stack", "missing.stack" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(Root()))
            fs::remove(entry.path());
        const fs::path path = Root() / c.given;
        if (!c.linkTo.empty())
            fs::create_symlink(c.linkTo, path);
        const std::u16string secret = u"s3cret of " + U(std::string(c.name));
        auto stack = StackOf(u"builtin_ftp", u"kPropPassword", secret);
        ASSERT_EQ(stack->SaveToFile(U(path)), RESULT_SUCCESS);

        const std::vector<Holder> holders = FilesHolding(N(secret));
        ASSERT_EQ(holders.size(), 1u);
        EXPECT_EQ(holders[0].mode, 0600u) << holders[0].name;
        EXPECT_FALSE(fs::exists(Root() / "trip.stack")) << "a trimmed name was written";
        // Nothing else was made: no empty file beside the one written.
        for (const auto& entry : fs::directory_iterator(Root()))
            EXPECT_TRUE(entry.path().filename() == holders[0].name || entry.path() == path)
                << "left behind: \"" << entry.path().filename().string() << "\"";

        auto loaded = RefPtr<CActionStack>::Adopt(new CActionStack);
        ASSERT_EQ(loaded->LoadFromFile(U(path)), RESULT_SUCCESS);
        ASSERT_EQ(loaded->GetActionCount(), 1);
        std::u16string password;
        EXPECT_TRUE(loaded->GetAction(0)->GetPropertyString(u"kPropPassword", password));
        EXPECT_EQ(password, secret);
    }
}
