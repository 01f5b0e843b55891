// Stack files hold the delivery actions' passwords in plain text: a stack that holds one is
// written readable by its owner alone, whatever the umask, and an existing file that is stricter
// keeps its mode.

#include "PostProcessTestSupport.h"

#include "engine/ActionRegistry.h"
#include "engine/ActionStack.h"
#include "engine/ResultCodes.h"
#include "postprocess/PostProcessActions.h"

#include <sys/stat.h>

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
        EXPECT_NE(ReadFile(path).find(N(value)), std::string::npos) << "the value was not written";
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0);
        return info.st_mode & 07777;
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
