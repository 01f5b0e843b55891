/*
 * Runs the image gallery action against real files in a scratch folder and checks the pages and
 * copies it leaves, the code it returns, the lines it logs and its account of undelivered files.
 * The fixture builds a small theme, an empty destination and one action set to use both; a test
 * usually makes targets, passes them to Run and then reads the destination and the log. The action
 * lives for the whole test, so a property set for one run still holds in the next, and tests that
 * compare the log twice remove it in between. The last two tests call the folder helpers directly,
 * without the action.
 */
#include "PostProcessTestSupport.h"

#include "engine/ProgramData.h"
#include "engine/ResultCodes.h"
#include "platform/base/ErrorText.h"
#include "postprocess/PostProcessOutput.h"
#include "platform/base/ProcessInfo.h"
#include "postprocess/ActionImageGallery.h"

#include <algorithm>
#include <sys/stat.h>

using namespace pptest;

namespace {

// The program folder is pointed at the scratch folder, so each test has its own themes.
class GalleryAction : public ScratchTest {
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        // This names a file inside "program", not the folder itself, and the file is never created
        // here. The themes are looked up in "gallery_themes" beside it.
        SetProgramFilePathForTesting((Root() / "program" / "vornalt").string());
        m_theme = Root() / "program" / "gallery_themes" / "plain";
        // The pager stands in both header and footer, while the thumbnail template holds the one
        // "<img " of these templates. Counting "<img " in a page therefore counts its pictures.
        WriteFile(m_theme / "templ.header.html", "<h1>%%title%%</h1>%%pager%%");
        WriteFile(m_theme / "templ.thumbnail.html", "<a href=\"%%image_link%%\"><img src=\"%%thumb_link%%\"></a>");
        WriteFile(m_theme / "templ.footer.html", "%%pager%%");
        WriteFile(m_theme / "style.css", "body { margin: 0 }\n");
        // Two folder levels below the theme, so that a copy which stops at the first sub-folder is
        // noticed.
        WriteFile(m_theme / "art" / "deep" / "dot.png", "not really a picture");
        m_destination = Root() / "gallery";
        // The folder has to exist before a run, because the action reports a missing destination
        // and does not create it.
        fs::create_directories(m_destination);
        m_action = RefPtr<CActionImageGallery>::Adopt(new CActionImageGallery);
        // Only the theme and the destination are set. The thumbnails per page stay at the default
        // of 20, on which the paging test relies.
        m_action->SetPropertyString(u"theme", u"plain");
        m_action->SetPropertyString(u"destinationdir", U(m_destination));
    }
    void TearDown() override
    {
        // Cleared before the base class tears down, so that later tests do not inherit a path into
        // this test's scratch folder.
        SetProgramFilePathForTesting("");
        ScratchTest::TearDown();
    }

    // `count` sources in "photos" with outputs of the same names in "out".
    std::vector<RefPtr<CImageFileTarget>> MakeTargets(int count)
    {
        // Names count from 1, so 3 gives p1.jpg to p3.jpg. Source and output differ in content
        // ("source p1.jpg", "output p1.jpg"), which lets a test tell which of the two was copied.
        // A second call writes the same files again.
        std::vector<RefPtr<CImageFileTarget>> targets;
        for (int i = 1; i <= count; ++i) {
            std::string name = "p" + std::to_string(i) + ".jpg";
            WriteFile(Root() / "photos" / name, "source " + name);
            WriteFile(Root() / "out" / name, "output " + name);
            targets.push_back(MakeTarget(Root() / "photos" / name, Root() / "out" / name));
        }
        return targets;
    }

    int Run(const std::vector<RefPtr<CImageFileTarget>>& targets)
    {
        // PostProcess takes no arguments, so the targets reach the action through the stack.
        // Keeping it in a local makes it outlive the call.
        auto stack = StackFor(m_action.get(), targets);
        return m_action->PostProcess();
    }

    static int Count(const std::string& text, const std::string& what)
    {
        int n = 0;
        // The search moves on by one character after each hit, so overlapping matches count too:
        // "aa" is found twice in "aaa".
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    // The folder of the theme "plain". Its parent is the folder of all themes, where tests put
    // further entries.
    fs::path m_theme;
    fs::path m_destination;
    RefPtr<CActionImageGallery> m_action;
};

TEST_F(GalleryAction, DefaultsAndServices)
{
    // A fresh action is needed here, since SetUp has already changed the theme and destination of
    // m_action.
    auto action = RefPtr<CActionImageGallery>::Adopt(new CActionImageGallery);
    std::vector<std::u16string> names, values;
    action->EnumerateProperties(names, values);
    // Names and values are parallel lists, matched by position, with the names in alphabetical
    // order.
    EXPECT_EQ(names, (std::vector<std::u16string> { u"description", u"destinationdir", u"theme", u"thumbsperpage", u"title" }));
    EXPECT_EQ(values, (std::vector<std::u16string> { u"A gallery created using Vornalt by Halvect Designs", u"", u"default",
                          u"20", u"Vornalt Gallery" }));
    EXPECT_EQ(action->GetName(), u"Image Gallery");
    std::vector<std::u16string> problems;
    // Validation passes although no destination is set yet; that is reported when the action runs,
    // as the "empty destination" case further down shows.
    EXPECT_TRUE(action->Validate(problems));
    EXPECT_TRUE(problems.empty());

    EXPECT_EQ(GetGalleryThemesFolder(), U(Root() / "program" / "gallery_themes") + u"/");
    fs::create_directories(m_theme.parent_path() / "Zebra");
    fs::create_directories(m_theme.parent_path() / "abc");
    WriteFile(m_theme.parent_path() / "notes.txt", "not a theme");
    // The entry already in the list shows that themes are appended. It also stays in front: sorted
    // with the others, "kept" would come after "abc". The new names are ordered without regard to
    // case, since by character code "Zebra" would precede "abc". The plain file notes.txt is left
    // out.
    std::vector<std::u16string> themes { u"kept" };
    ListGalleryThemes(themes);
    EXPECT_EQ(themes, (std::vector<std::u16string> { u"kept", u"abc", u"plain", u"Zebra" }));
    // Both kinds of slash separate, so the cut here is at the backslash. A name without a
    // separator comes back whole, and a path ending in one gives an empty name.
    EXPECT_EQ(GetFileNamePart(u"/a/b\\c.jpg"), u"c.jpg");
    EXPECT_EQ(GetFileNamePart(u"plain"), u"plain");
    EXPECT_EQ(GetFileNamePart(u"/a/"), u"");
}

TEST_F(GalleryAction, TwentyOneTargetsMakeTwoPagesAndCopyEverything)
{
    // One more than the 20 that fit on a page: the first page gets 20 pictures, the second gets
    // p21.jpg alone, and no third may appear.
    auto targets = MakeTargets(21);
    EXPECT_EQ(Run(targets), 0);
    EXPECT_EQ(ActionLogLines(), std::vector<std::string> {});
    // The output path is the destination with a slash added. The failing and preview runs below
    // leave it empty, so it also tells whether a gallery was made.
    EXPECT_EQ(m_action->GetOutputPath(), U(m_destination) + u"/");

    // The first page carries no number in its name; numbering starts with index2.html.
    std::string page1 = ReadFile(m_destination / "index.html");
    std::string page2 = ReadFile(m_destination / "index2.html");
    EXPECT_EQ(Count(page1, "<img "), 20);
    EXPECT_EQ(Count(page2, "<img "), 1);
    EXPECT_NE(page2.find("thumbs/p21.jpg"), std::string::npos);
    EXPECT_NE(page1.find("<a href=\"index2.html\">Next</a>"), std::string::npos);
    EXPECT_FALSE(fs::exists(m_destination / "index3.html"));
    // Thumbnails are copies of the outputs and full images are copies of the sources. Swapping the
    // two would show in the contents.
    for (int i = 1; i <= 21; ++i) {
        std::string name = "p" + std::to_string(i) + ".jpg";
        EXPECT_EQ(ReadFile(m_destination / "thumbs" / name), "output " + name);
        EXPECT_EQ(ReadFile(m_destination / "images" / name), "source " + name);
    }
    // The theme is copied last, templates and sub-folders included.
    EXPECT_EQ(ReadFile(m_destination / "style.css"), "body { margin: 0 }\n");
    EXPECT_TRUE(fs::exists(m_destination / "templ.header.html"));
    EXPECT_EQ(ReadFile(m_destination / "art" / "deep" / "dot.png"), "not really a picture");

    // A second run over the same folder replaces what the first left; theme names match without case.
    m_action->SetPropertyString(u"theme", u"PLAIN");
    // The pictures and theme files of this run already exist in the destination, so this also
    // covers overwriting them.
    EXPECT_EQ(Run(MakeTargets(3)), 0);
    EXPECT_EQ(Count(ReadFile(m_destination / "index.html"), "<img "), 3);
}

// A gallery of no picture would replace the pages of an earlier one and be delivered as its own.
TEST_F(GalleryAction, NoTargetsLeaveTheDestinationAsItWasAndFail)
{
    WriteFile(m_destination / "index.html", "the gallery of an earlier run");
    EXPECT_EQ(Run({}), RESULT_ACTION_FAILED);
    // With the old page as the one file listed, neither theme files nor pictures were copied
    // before the run gave up.
    EXPECT_EQ(TreeFiles(m_destination), std::vector<std::string> { "index.html" });
    EXPECT_EQ(ReadFile(m_destination / "index.html"), "the gallery of an earlier run");
    EXPECT_EQ(m_action->GetOutputPath(), u"");
    EXPECT_EQ(ActionLogLines(), (std::vector<std::string> { "ERROR: Image Gallery: Nothing to deliver: no output of this run "
                                                             "reached it; nothing was replaced or sent" }));
}

TEST_F(GalleryAction, SettingsThatCannotWorkFailBeforeAnythingIsWritten)
{
    std::string themes = (Root() / "program" / "gallery_themes").string() + "/";
    std::string destination = m_destination.string();
    // What stands where a folder was named is there, and is told for what it is (D763); a link
    // that leads nowhere is no name there.
    const fs::path loop = Root() / "loop";
    // The two links point at each other, so following either never reaches a folder. The third
    // link points at a name that does not exist, which counts as missing and not as unreachable.
    fs::create_symlink("loop-back", loop);
    fs::create_symlink("loop", Root() / "loop-back");
    fs::create_symlink("gone", Root() / "dangling");
    WriteFile(m_theme.parent_path() / "notes.txt", "not a theme");
    // One combination of settings, with the code the run must return and the single line it must
    // log.
    struct Case {
        const char* name;
        std::u16string theme;
        std::u16string destinationDir;
        std::u16string perPage;
        int code;
        std::string line;
    };
    // The first case has both folders missing, yet only the theme is reported, so the theme is
    // checked first. The theme "../gallery_themes/plain" would lead to a real folder and is still
    // refused: a theme must be a plain name within the themes folder. Theme paths are reported
    // with a slash at the end, destinations just as they were given.
    const Case cases[] = {
        { "missing theme, missing destination too", u"gone", U(Root() / "nowhere"), u"20", 2,
            "ERROR: Image Gallery: Theme folder does not exist (" + themes + "gone/)" },
        { "theme outside the themes folder", u"../gallery_themes/plain", U(m_destination), u"20", 2,
            "ERROR: Image Gallery: Theme folder does not exist (" + themes + "../gallery_themes/plain/)" },
        { "theme with a separator", u"plain/art", U(m_destination), u"20", 2,
            "ERROR: Image Gallery: Theme folder does not exist (" + themes + "plain/art/)" },
        { "theme named ..", u"..", U(m_destination), u"20", 2,
            "ERROR: Image Gallery: Theme folder does not exist (" + themes + "../)" },
        { "missing destination", u"plain", U(Root() / "nowhere"), u"20", 2,
            "ERROR: Image Gallery: Destination folder does not exist (" + (Root() / "nowhere").string() + ")" },
        { "empty destination", u"plain", u"", u"20", 2, "ERROR: Image Gallery: Destination folder does not exist ()" },
        { "a file as destination", u"plain", U(m_theme / "style.css"), u"20", 2,
            "ERROR: Image Gallery: Destination folder cannot be reached (" + (m_theme / "style.css").string()
                + "): Not a directory" },
        { "a file as destination, with a separator at its end", u"plain", U(m_theme / "style.css") + u"/", u"20", 2,
            "ERROR: Image Gallery: Destination folder cannot be reached (" + (m_theme / "style.css").string()
                + "/): Not a directory" },
        { "a loop of links as destination", u"plain", U(loop), u"20", 2,
            "ERROR: Image Gallery: Destination folder cannot be reached (" + loop.string()
                + "): Too many levels of symbolic links" },
        { "a link that leads nowhere as destination", u"plain", U(Root() / "dangling"), u"20", 2,
            "ERROR: Image Gallery: Destination folder does not exist (" + (Root() / "dangling").string() + ")" },
        { "a file in the themes folder as theme", u"notes.txt", U(m_destination), u"20", 2,
            "ERROR: Image Gallery: Theme folder cannot be reached (" + themes + "notes.txt/): Not a directory" },
        { "no thumbnails per page", u"plain", U(m_destination), u"0", 16,
            "ERROR: Image Gallery: Invalid page count specified (0)" },
        { "negative thumbnails per page", u"plain", U(m_destination), u"-3", 16,
            "ERROR: Image Gallery: Invalid page count specified (-3)" },
    };
    auto targets = MakeTargets(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must start with an empty log, because the whole log is compared with one line.
        // Removing a file that is not there yet is no error. All three properties are then set
        // again, since the same action serves every case.
        fs::remove(Root() / "vornalt.log");
        m_action->SetPropertyString(u"theme", c.theme);
        m_action->SetPropertyString(u"destinationdir", c.destinationDir);
        m_action->SetPropertyString(u"thumbsperpage", c.perPage);
        EXPECT_EQ(Run(targets), c.code);
        EXPECT_EQ(LogLines(), std::vector<std::string> { c.line });
        EXPECT_EQ(m_action->GetOutputPath(), u"");
        // Checked in every case, even when the run was pointed elsewhere. The missing folder must
        // not have been created either.
        EXPECT_TRUE(fs::is_empty(m_destination));
        EXPECT_FALSE(fs::exists(Root() / "nowhere"));
    }
}

TEST_F(GalleryAction, ASubFolderThatCannotBeMadeFailsTheRun)
{
    auto targets = MakeTargets(1);
    // A file that has the name of the needed folder makes creating that folder fail.
    WriteFile(m_destination / "thumbs", "a file in the way");
    EXPECT_EQ(Run(targets), 17);
    EXPECT_EQ(ActionLogLines(), std::vector<std::string> { "ERROR: Image Gallery: Failed to create thumbnail folder("
                                    + m_destination.string() + "/thumbs/)" });
    // The thumbnail folder is made first, so a failure there stops the run before the image folder
    // is tried.
    EXPECT_FALSE(fs::exists(m_destination / "images"));

    // With this name free again, the run gets past the thumbnail folder and fails at the image
    // folder. Pages are written after both, hence no index.html.
    fs::remove(m_destination / "thumbs");
    fs::remove(Root() / "vornalt.log");
    WriteFile(m_destination / "images", "a file in the way");
    EXPECT_EQ(Run(targets), 17);
    EXPECT_EQ(LogLines(), std::vector<std::string> { "ERROR: Image Gallery: Failed to create final image folder("
                              + m_destination.string() + "/images/)" });
    EXPECT_FALSE(fs::exists(m_destination / "index.html"));
    EXPECT_EQ(m_action->GetOutputPath(), u"");
}

TEST_F(GalleryAction, CopyFailuresAreLoggedAndTheRunGoesOn)
{
    auto targets = MakeTargets(2);
    // The files are removed after the targets were made from them. Each picture loses a different
    // half: p2.jpg its output, p1.jpg its source.
    fs::remove(Root() / "out" / "p2.jpg");
    fs::remove(Root() / "photos" / "p1.jpg");
    EXPECT_EQ(Run(targets), 0);
    // The image of p1.jpg is reported before the thumbnail of p2.jpg, so the copies are made
    // picture by picture and not folder by folder.
    EXPECT_EQ(ActionLogLines(),
        (std::vector<std::string> {
            "ERROR: Image Gallery: (Non-fatal) Failed to copy a final image file(" + (Root() / "photos" / "p1.jpg").string() + ")",
            "ERROR: Image Gallery: (Non-fatal) Failed to copy a thumbnail file(" + (Root() / "out" / "p2.jpg").string() + ")",
        }));
    EXPECT_TRUE(fs::exists(m_destination / "index.html"));
    // The run names what the gallery lacks.
    const std::string missing = N(SingleLineText(SystemErrorTextW(ERROR_FILE_NOT_FOUND)));
    // The summary gives the total and the first file, while the detail lists each one in order.
    // Both name the file missing from the gallery, whereas the log names the file that could not
    // be copied.
    EXPECT_EQ(N(m_action->UndeliveredSummary()),
        "2 files not written by Image Gallery (first " + (m_destination / "images" / "p1.jpg").string() + ": " + missing + ")");
    EXPECT_EQ(N(m_action->UndeliveredDetail()),
        "Not written: " + (m_destination / "images" / "p1.jpg").string() + ": " + missing + "; "
            + (m_destination / "thumbs" / "p2.jpg").string() + ": " + missing);
}

// A picture whose name was given to a named pipe or a device after it was loaded is never read
// by the gallery's copy (a pipe failed with "Illegal seek.", a device gave an empty copy passed
// off as the picture): each copy is logged and named as a template that is no regular file is,
// the run goes on, and nothing is left beside the gallery's pictures.
TEST_F(GalleryAction, APictureThatIsNoRegularFileIsNeverCopied)
{
    auto targets = MakeTargets(2);
    const fs::path source = Root() / "photos" / "p2.jpg";
    const fs::path output = Root() / "out" / "p2.jpg";
    // The name has to be free first, as mkfifo fails on an existing one.
    fs::remove(source);
    ASSERT_EQ(::mkfifo(source.c_str(), 0644), 0);
    fs::remove(output);
    // The output becomes a link to a device, so the file type has to be judged by what the link
    // leads to.
    fs::create_symlink("/dev/null", output);
    EXPECT_EQ(Run(targets), 0);
    // Within one picture the thumbnail is copied before the full image.
    EXPECT_EQ(ActionLogLines(),
        (std::vector<std::string> {
            "ERROR: Image Gallery: (Non-fatal) Failed to copy a thumbnail file(" + output.string() + ")",
            "ERROR: Image Gallery: (Non-fatal) Failed to copy a final image file(" + source.string() + ")",
        }));
    EXPECT_EQ(N(m_action->UndeliveredDetail()),
        "Not written: " + (m_destination / "thumbs" / "p2.jpg").string() + ": cannot read " + output.string()
            + ": not a regular file; " + (m_destination / "images" / "p2.jpg").string() + ": cannot read "
            + source.string() + ": not a regular file");
    for (const char* folder : { "thumbs", "images" }) {
        // Listing the whole folder would reveal a partial or temporary file under any name, not
        // just a wrong p2.jpg.
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_destination / folder))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string> { "p1.jpg" }) << folder;
    }
    // The originals must also be untouched: the pipe is still a pipe and the link still leads to
    // the device. The status is taken without following links, so it describes the name itself.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(source)));
    EXPECT_EQ(fs::read_symlink(output), "/dev/null");
}

TEST_F(GalleryAction, PicturesOfOneFileNameAreLoggedAsOverwritingEachOther)
{
    auto targets = MakeTargets(1);
    WriteFile(Root() / "elsewhere" / "p1.jpg", "another source");
    // The second target shares only its file name with the first, which is enough to clash, since
    // both are copied to images/p1.jpg.
    targets.push_back(MakeTarget(Root() / "elsewhere" / "p1.jpg"));
    EXPECT_EQ(Run(targets), 0);
    EXPECT_EQ(ActionLogLines(),
        (std::vector<std::string> { "ERROR: Image Gallery: (Non-fatal) Another picture has the file name of "
            + (Root() / "elsewhere" / "p1.jpg").string() + " (" + (Root() / "photos" / "p1.jpg").string()
            + "); the gallery shows only one of them" }));
    // The later picture wins, because its copy is made last. The page still has an entry for each
    // target, so the same image is linked twice.
    EXPECT_EQ(ReadFile(m_destination / "images" / "p1.jpg"), "another source");
    EXPECT_EQ(Count(ReadFile(m_destination / "index.html"), "images/p1.jpg"), 2);
}

// A gallery made where the sources already are must not truncate them by copying them onto
// themselves: such a copy is in place already, and nothing is told of it. A gallery inside its own
// theme folder must not copy the theme into itself.
TEST_F(GalleryAction, CopiesOntoThemselvesLeaveTheFilesIntact)
{
    // This is the folder into which the action copies full images, so source and copy are the same
    // file. Opening it for writing first would empty it.
    fs::path photos = m_destination / "images";
    WriteFile(photos / "self.jpg", "the only copy");
    auto targets = std::vector<RefPtr<CImageFileTarget>> { MakeTarget(photos / "self.jpg") };
    EXPECT_EQ(Run(targets), 0);
    EXPECT_EQ(ReadFile(photos / "self.jpg"), "the only copy");
    // The target was given no separate output, so the thumbnail is a true copy of the source.
    EXPECT_EQ(ReadFile(m_destination / "thumbs" / "self.jpg"), "the only copy");
    EXPECT_EQ(ActionLogLines(), std::vector<std::string> {});
    EXPECT_EQ(N(m_action->UndeliveredSummary()), "");

    fs::remove(Root() / "vornalt.log");
    // The destination is now a sub-folder of the theme. Copying the theme's "art" there would
    // create art/art inside the folder being copied.
    m_action->SetPropertyString(u"destinationdir", U(m_theme / "art"));
    EXPECT_EQ(Run(MakeTargets(1)), 0);
    EXPECT_EQ(ActionLogLines(), (std::vector<std::string> { "ERROR: Image Gallery: Copying the theme directory did not succeed "
                                                             "completely.  There may be problems with outputted gallery" }));
    EXPECT_FALSE(fs::exists(m_theme / "art" / "art"));
    // Only that sub-folder is skipped. The remaining theme files still arrive, and the run returns
    // 0. A single missing file is named without the word "first".
    EXPECT_EQ(N(m_action->UndeliveredSummary()), "1 file not written by Image Gallery (" + (m_theme / "art" / "art").string()
            + ": it would be a copy of a folder inside itself)");
    EXPECT_EQ(ReadFile(m_theme / "art" / "style.css"), "body { margin: 0 }\n");
    EXPECT_EQ(ReadFile(m_theme / "art" / "deep" / "dot.png"), "not really a picture");
}

TEST_F(GalleryAction, APreviewRunMakesNothing)
{
    auto targets = MakeTargets(1);
    // Run is not used here, because the stack has to go through a preview before PostProcess is
    // called.
    auto stack = StackFor(m_action.get(), targets);
    stack->RunInProcess(true, nullptr, targets[0].get());
    // A preview counts as success although nothing was made, unlike a run without targets.
    EXPECT_EQ(m_action->PostProcess(), 0);
    EXPECT_TRUE(fs::is_empty(m_destination));
    EXPECT_EQ(m_action->GetOutputPath(), u"");
}

TEST_F(GalleryAction, FolderPathsAreCreatedAFewLevelsDeep)
{
    fs::path five = Root() / "a" / "b" / "c" / "d" / "e";
    // Five missing levels are created in one call, and a slash at the end does not count as a
    // level. Asking again for an existing folder succeeds too.
    EXPECT_TRUE(CreateFolderPath(U(five) + u"/"));
    EXPECT_TRUE(fs::is_directory(five));
    EXPECT_TRUE(CreateFolderPath(U(five)));
    // One missing level more than before is refused, so the limit lies between five and six.
    fs::path six = Root() / "u" / "v" / "w" / "x" / "y" / "z";
    EXPECT_FALSE(CreateFolderPath(U(six)));
    // A file can be neither a parent folder nor the folder itself. Both paths are short enough to
    // be created if no file held that name.
    EXPECT_FALSE(CreateFolderPath(U(Root() / "vornalt.log" / "below")));
    EXPECT_FALSE(CreateFolderPath(U(Root() / "vornalt.log")));
    // No fixed path buffer: a destination far longer than 259 characters works.
    fs::path deep = Root() / std::string(120, 'l') / std::string(120, 'm') / std::string(120, 'n');
    EXPECT_TRUE(CreateFolderPath(U(deep)));
    EXPECT_TRUE(fs::is_directory(deep));
}

TEST_F(GalleryAction, FolderCopiesRefuseTheirOwnInside)
{
    fs::path target = Root() / "target";
    fs::create_directories(target);
    // The source folder is copied under its own name, giving target/art, not just its contents.
    // Slashes at the end of either path make no difference.
    EXPECT_TRUE(CopyFolderInto(U(m_theme / "art") + u"/", U(target) + u"/"));
    EXPECT_EQ(ReadFile(target / "art" / "deep" / "dot.png"), "not really a picture");
    // Copying into itself or any depth below would feed the copy its own result. A missing source
    // fails as well.
    EXPECT_FALSE(CopyFolderInto(U(m_theme), U(m_theme)));
    EXPECT_FALSE(CopyFolderInto(U(m_theme), U(m_theme / "art" / "deep")));
    EXPECT_FALSE(CopyFolderInto(U(Root() / "missing"), U(target)));
    // The refusal comes before anything is created, so not even an empty folder is left behind.
    EXPECT_FALSE(fs::exists(m_theme / "plain"));
    EXPECT_FALSE(fs::exists(m_theme / "art" / "deep" / "plain"));
}

}
