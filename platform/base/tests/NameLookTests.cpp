#include "platform/base/NameLook.h"

#include "platform/base/LastError.h"
#include "platform/base/Unicode.h"

#include "FileTestSupport.h"

#include <string>

namespace {

class NameLook : public ScratchFolderTest {
protected:
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        MakeFolder(At("folder"));
        WriteText(At("file.txt"), "text");
        ASSERT_EQ(::symlink("folder", At("to-folder").c_str()), 0);
        ASSERT_EQ(::symlink("nowhere", At("dangling").c_str()), 0);
        ASSERT_EQ(::symlink("loop-b", At("loop-a").c_str()), 0);
        ASSERT_EQ(::symlink("loop-a", At("loop-b").c_str()), 0);
    }

    std::u16string Wide(const std::string& relative) const { return Utf8ToUtf16(At(relative)); }
};

// What each failed look answers: no such name only for a name not there or a step that is no
// folder; a loop of links and a name too long may name something, and say why in the system's
// words. The callers' own tests pin a name refused inside a folder that cannot be searched.
TEST_F(NameLook, OnlyANameNotThereIsNoSuchName)
{
    const std::string tooLong = "folder/" + std::string(300, 'n');
    struct Case {
        const char* name;
        std::string path;
        DWORD error;
        bool noSuchName;
        std::u16string reason;
    };
    const Case cases[] = {
        { "a file", At("file.txt"), 0, false, u"" },
        { "a folder", At("folder"), 0, false, u"" },
        { "a link that leads nowhere, found as a link", At("dangling"), 0, false, u"" },
        { "no such name", At("folder/gone"), ERROR_FILE_NOT_FOUND, true, u"" },
        { "no folder on the way", At("gone/x"), ERROR_PATH_NOT_FOUND, true, u"" },
        { "a file on the way", At("file.txt/x"), ERROR_PATH_NOT_FOUND, true, u"" },
        { "a loop of links on the way", At("loop-a/x"), ERROR_CANT_RESOLVE_FILENAME, false,
            u"Too many levels of symbolic links" },
        { "a name too long", At(tooLong), ERROR_FILENAME_EXCED_RANGE, false, u"File name too long" },
        { "an empty name", "", ERROR_PATH_NOT_FOUND, true, u"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DWORD error = NameLookError(c.path.c_str());
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(IsNoSuchNameError(error), c.noSuchName);
        EXPECT_EQ(UnreachableReason(error), c.reason);
        EXPECT_EQ(NameLookError(Utf8ToUtf16(c.path).c_str()), c.error);
    }
    // Failures no file here can be made to give: a read error, a refusal.
    EXPECT_FALSE(IsNoSuchNameError(ERROR_GEN_FAILURE));
    EXPECT_EQ(UnreachableReason(ERROR_GEN_FAILURE), u"Input/output error");
    EXPECT_FALSE(IsNoSuchNameError(ERROR_ACCESS_DENIED));
    EXPECT_EQ(UnreachableReason(ERROR_ACCESS_DENIED), u"Permission denied");
    // An errno value answers as the code it maps to.
    EXPECT_TRUE(IsNoSuchNameError(ErrorCodeFromErrno(ENOENT)));
    EXPECT_TRUE(IsNoSuchNameError(ErrorCodeFromErrno(ENOTDIR)));
    EXPECT_FALSE(IsNoSuchNameError(ErrorCodeFromErrno(ELOOP)));
    EXPECT_FALSE(IsNoSuchNameError(ErrorCodeFromErrno(EACCES)));
    EXPECT_FALSE(IsNoSuchNameError(ErrorCodeFromErrno(EIO)));
}

// A folder is looked at through its links; what stands in its place and is no folder is there,
// and is told so, also with a separator at its end.
TEST_F(NameLook, AFolderLookTellsWhatStandsInItsPlace)
{
    struct Case {
        const char* path;
        DWORD error;
        std::u16string reason;
    };
    const Case cases[] = {
        { "folder", 0, u"" },
        { "folder/", 0, u"" },
        { "to-folder", 0, u"" },
        { "file.txt", ERROR_DIRECTORY, u"Not a directory" },
        { "file.txt/", ERROR_DIRECTORY, u"Not a directory" },
        { "loop-a", ERROR_CANT_RESOLVE_FILENAME, u"Too many levels of symbolic links" },
        { "loop-a/", ERROR_CANT_RESOLVE_FILENAME, u"Too many levels of symbolic links" },
        { "dangling", ERROR_FILE_NOT_FOUND, u"" },
        { "folder/gone", ERROR_FILE_NOT_FOUND, u"" },
        { "gone/x", ERROR_PATH_NOT_FOUND, u"" },
        { "file.txt/x", ERROR_PATH_NOT_FOUND, u"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const DWORD error = FolderLookError(Wide(c.path).c_str());
        EXPECT_EQ(error, c.error);
        if (error) {
            EXPECT_EQ(GetLastError(), error);
        }
        EXPECT_EQ(UnreachableReason(error), c.reason);
    }
    EXPECT_EQ(FolderLookError(u""), ERROR_PATH_NOT_FOUND);
}

}
