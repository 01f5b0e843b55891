// The real program, run as a child process on generated folders. Each test places the program
// in its own folder: the log lives in the program folder, so runs never share one.

#include "AppTestSupport.h"
#include "platform/testmain/FailingReadsShim.h"

#include "app/update/UpdateCheck.h"
#include "engine/ResultCodes.h"
#include "platform/imaging/tests/OversizedPng.h"

#include <algorithm>
#include <cstdlib>

using namespace apptest;

namespace {

// Runs the built program over small generated photos and stack files and checks what a user would
// see of each run: exit status, standard error, log lines and output files. A test makes its
// inputs under Root(), mostly with MakePhotos and ResizeAndSaveStack, hands the arguments to
// Vornalt() and compares the result and Log() with texts spelled out here. The log at m_log is
// state shared by the runs of one test, so a loop that compares its lines removes it before the
// next run. Across the cases status 0 stands for done, 1 for a run with failed or absent inputs or
// failed post-processing, and 2 for a stack that was not run or a window that could not open.
class EndToEnd : public ProgramRunTest {
protected:
    // Two JPEGs, a text file and a subfolder with a PNG.
    fs::path MakePhotos()
    {
        fs::path photos = Root() / "photos";
        // One call makes both "photos" and "more" under it, so the images below can be written in
        // either folder.
        fs::create_directories(photos / "more");
        WriteImage(photos / "a.jpg", 1600, 1200, IMAGE_FORMAT_JPEG);
        WriteImage(photos / "b.jpg", 1200, 1600, IMAGE_FORMAT_JPEG);
        // The text file is there to be passed over: a run with "-d" on this folder must report 3
        // files, not 4.
        WriteFile(photos / "readme.txt", "these are photographs\n");
        // This picture is narrower than the 1024 pixels the stack asks for and is not a JPEG, so
        // it covers enlarging and a change of format. Lying in a subfolder, it also shows that
        // "-d" goes down the tree.
        WriteImage(photos / "more" / "c.png", 800, 600, IMAGE_FORMAT_PNG);
        return photos;
    }

    // Writes a stack that resizes to a width of 1024 and saves into outputs. In the names, "%b"
    // becomes the picture's number in the run, counted from 1, and "%o" its own name; with this
    // file type the result is a JPEG, so c.png as third picture gives "3-c.jpg". A second call in
    // one test writes the same fit.stack again.
    fs::path ResizeAndSaveStack(const fs::path& outputs)
    {
        // The folder is made even if the stack is not run afterwards: tests that expect no output
        // call fs::is_empty on it, which throws for a path that is not there.
        fs::create_directories(outputs);
        fs::path stack = Root() / "fit.stack";
        WriteStackFile(stack,
            { { u"builtin__resizeimage", { { u"width", u"1024" }, { u"aspectedge", u"width" } } },
                { u"builtin__savefile",
                    { { u"destfolder", U(outputs) }, { u"filenametemplate", u"%b-%o" }, { u"destfiletype", u"2" } } } });
        return stack;
    }
};

// The log lines of one picture that passes through the stack of ResizeAndSaveStack, in order.
// "Finish" must stay last, because the zip test inserts its extra step just before the final
// element.
std::vector<std::string> targetLines(const std::string& name)
{
    return { "MESSAGE: Start: " + name, "MESSAGE: Performing In-Process Action: Resize",
        "MESSAGE: Performing In-Process Action: Save File", "MESSAGE: Finish: " + name };
}

TEST_F(EndToEnd, RunsAStackOverAFolder)
{
    fs::path photos = MakePhotos();
    fs::path outputs = Root() / "out";
    fs::path stack = ResizeAndSaveStack(outputs);

    // The folder is the sole input, so the numbers in the output names also fix the order of the
    // walk: a.jpg, b.jpg, then c.png from the subfolder.
    ProgramResult run = Vornalt({ "-s", stack.string(), "-d", photos.string() });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    // The summary goes to standard error even when the run succeeds, so a successful run is not
    // one with an empty standard error.
    EXPECT_EQ(run.standardError, "vornalt: 3 files processed; log in " + m_log.string() + "\n");

    struct Output {
        const char* name;
        long width;
        long height;
    };
    // The height follows the width in proportion: a.jpg gives 1200 x 1024 / 1600 = 768, and c.png
    // grows from 800 x 600 to 1024 x 768. For b.jpg the exact value is 1365.33, which shows that
    // the fraction is dropped.
    const Output expected[] = {
        { "1-a.jpg", 1024, 768 },
        { "2-b.jpg", 1024, 1365 }, // 1600 / 1200 x 1024, truncated
        { "3-c.jpg", 1024, 768 },
    };
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(outputs))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives names in no fixed order, so they are sorted before the
    // comparison. Comparing the whole list also catches a file too many, such as one made from
    // readme.txt.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "1-a.jpg", "2-b.jpg", "3-c.jpg" }));
    for (const Output& o : expected) {
        SCOPED_TRACE(o.name);
        ImageFileInfo info;
        // This has to be an ASSERT: the format read from info on the next line means something
        // only if the call succeeded.
        ASSERT_EQ(GetImageFileInfo((outputs / o.name).string(), &info), IMAGING_SUCCESS);
        EXPECT_EQ(info.format, IMAGE_FORMAT_JPEG);
        EXPECT_EQ(ImageSize(outputs / o.name), (std::pair<long, long> { o.width, o.height }));
    }

    // The whole log is built up and compared at once: the opening line, four lines for each of the
    // three pictures, two for post-processing and the closing line, 16 in all. A line too many or
    // out of order fails as well as one that is absent.
    std::vector<std::string> lines { "Vornalt Log Opened" };
    for (const char* name : { "a.jpg", "b.jpg", "c.png" })
        for (const std::string& line : targetLines(name))
            lines.push_back(line);
    lines.insert(lines.end(), { "MESSAGE: Start Post Processing", "MESSAGE: Finished Post Processing", "Vornalt Log Closed" });
    EXPECT_EQ(Log(), lines);
}

// Each step's line is written once the step has run, a delivery collecting a picture included;
// each delivery's line once it has delivered.
TEST_F(EndToEnd, TheLogTellsEachStepOnceItHasRun)
{
    fs::path photos = MakePhotos();
    fs::path outputs = Root() / "out";
    fs::create_directories(outputs);
    fs::path stack = Root() / "zip.stack";
    // The zip step works twice: during each picture's turn it collects the saved file, and after
    // the last picture it writes the archive. The names need no number here, as a.jpg and b.jpg
    // already differ.
    WriteStackFile(stack,
        { { u"builtin__resizeimage", { { u"width", u"64" }, { u"aspectedge", u"width" } } },
            { u"builtin__savefile",
                { { u"destfolder", U(outputs) }, { u"filenametemplate", u"%o" }, { u"destfiletype", u"2" } } },
            { u"builtin_zipall", { { u"zippath", U(Root() / "all.zip") } } } });
    // One "-f" takes several files, and they are run in the order given.
    ProgramResult run = Vornalt({ "-s", stack.string(), "-f", (photos / "a.jpg").string(), (photos / "b.jpg").string() });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    std::vector<std::string> lines { "Vornalt Log Opened" };
    for (const char* name : { "a.jpg", "b.jpg" }) {
        std::vector<std::string> target = targetLines(name);
        // Inserting at end() - 1 puts the line after "Save File" and before "Finish", where the
        // collecting step belongs. A picture then has five lines instead of four.
        target.insert(target.end() - 1, "MESSAGE: Performing In-Process Action: Zip");
        lines.insert(lines.end(), target.begin(), target.end());
    }
    lines.insert(lines.end(), { "MESSAGE: Start Post Processing", "MESSAGE: Zip: Zipping all in-process action output files",
                                  "MESSAGE: Performing Post-Process Action Zip", "MESSAGE: Finished Post Processing",
                                  "Vornalt Log Closed" });
    EXPECT_EQ(Log(), lines);
    EXPECT_TRUE(fs::exists(Root() / "all.zip"));
}

TEST_F(EndToEnd, AStackThatCannotBeOpenedEndsTheRunWithAnError)
{
    fs::path photos = MakePhotos();
    WriteFile(Root() / "corrupt.stack", std::string("\xff\xd8\xff\xe0 not xml at all", 19));
    WriteFile(Root() / "empty.stack", "");
    // A sound stack on a disk whose reads fail (the shim fails them from an offset on); longer
    // than one read, so that a read fails part way.
    const fs::path badSector = Root() / "bad-sector.stack";
    // The file is well over 65536 bytes, so the case that fails from that offset has already read
    // a sound beginning. The filler is an XML comment, which leaves the stack valid: the failed
    // read is then the one reason it cannot be opened.
    WriteFile(badSector, "<stack><!-- " + std::string(200000, 'n') + " --><action type=\"builtin__flip\"/></stack>");
    const fs::path shim = testmain::BuildFailingReadsShim(Root().string());
    // An empty path means the shim was not built; without it the two read-failure cases would open
    // a sound stack and test nothing.
    ASSERT_FALSE(shim.empty());
    struct Case {
        const char* name;
        std::string stack;
        std::string reason; // the log's
        std::string why;    // what standard error says, in the words the window's box uses
        const char* failingFrom = nullptr; // the offset from which reads of the file fail
    };
    // The two texts differ on purpose: the log has a general reason, shared by several cases,
    // while standard error tells the particular one. Both are compared in full, so a changed
    // wording in the program needs the same change here, letter for letter.
    const Case cases[] = {
        { "missing", (Root() / "gone.stack").string(), "Invvalid file given", "No such file or directory" },
        { "missing, relative to the working folder", "gone.stack", "Invvalid file given", "No such file or directory" },
        { "corrupt", (Root() / "corrupt.stack").string(), "Error parsing XML",
            "it is not a stack file (XML): text outside the top element" },
        { "empty", (Root() / "empty.stack").string(), "Error parsing XML", "it is not a stack file (XML): no element" },
        { "a folder", Root().string(), "Invvalid file given", "it is a folder" },
        { "its first read fails", badSector.string(), "Invvalid file given", "Input/output error", "0" },
        { "a read part way fails", badSector.string(), "Invvalid file given", "Input/output error", "65536" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        // A relative name is resolved against Root() for the checks before and after the run. The
        // arguments and the expected messages keep c.stack as it was given, because the program
        // must repeat the user's own wording.
        fs::path stackPath = fs::path(c.stack).is_absolute() ? fs::path(c.stack) : Root() / c.stack;
        // The contents and the existence of the file are noted before the run and compared after
        // it: a failed open must neither create the absent file nor change the one that is there.
        std::string before = ReadFile(stackPath);
        bool existed = fs::exists(stackPath);

        ProgramResult run;
        if (c.failingFrom) {
            // These objects set up the child's environment and have to live until Vornalt has
            // returned. That is why run is declared outside the block and the call stands inside
            // it.
            PreloadedShim preload(shim);
            ChildVariable name("EIO_NAME", stackPath.filename().string());
            ChildVariable after("EIO_AFTER", c.failingFrom);
            run = Vornalt({ "-s", c.stack, "-d", photos.string() });
        } else {
            run = Vornalt({ "-s", c.stack, "-d", photos.string() });
        }
        ASSERT_FALSE(run.timedOut) << "the process did not end by itself";
        EXPECT_NE(run.exitCode, 0);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.standardError, "vornalt: the stack " + c.stack + " could not be opened: " + c.why + "; see "
                + m_log.string() + "\n");
        // No "Start" and no post-processing line may appear: the stack is opened before a picture
        // is touched.
        EXPECT_EQ(Log(), (std::vector<std::string> { "Vornalt Log Opened",
                             "ERROR: CLI: Stack file " + c.stack + " could not be opened: " + c.reason,
                             "Vornalt Log Closed" }));
        EXPECT_EQ(fs::exists(stackPath), existed);
        EXPECT_EQ(ReadFile(stackPath), before);
    }
}

TEST_F(EndToEnd, AStackFileWithoutActionsRunsNothingAndFails)
{
    fs::path photos = MakePhotos();
    fs::path stack = Root() / "nothing.stack";
    // The log grades what it finds. A wrong top element or malformed XML is an "ERROR" line, while
    // an element or action that is merely unknown is a "MESSAGE" line, since it is kept and passed
    // over.
    const std::string file = "ERROR: Stack: " + stack.string();
    // What a newer version may have written is passed over with a line of its own.
    const std::string passed = "MESSAGE: Stack: " + stack.string();
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> problems; // the load's lines
        std::string said; // after "holds no action" on standard error: why
    };
    // The text in said repeats the load's findings without the path, joined by "; ", so the user
    // learns the reason without opening the log. With no findings, as for an empty <stack>, the
    // sentence ends at "holds no action". In the last case the NUL is at offset 7 because
    // "<stack>" fills offsets 0 to 6; it is added as a std::string of length 1, since a plain
    // literal would end there.
    const Case cases[] = {
        { "a page of another kind", "<html><head><title>Photos</title></head><body><p>Hello</p></body></html>\n",
            { file + ": the top element is <html>, not <stack>",
                passed + ": element 1 <head> is not an action; it is kept as it stands and not run",
                passed + ": element 2 <body> is not an action; it is kept as it stands and not run" },
            ": the top element is <html>, not <stack>; element 1 <head> is not an action; it is kept as it stands and "
            "not run; element 2 <body> is not an action; it is kept as it stands and not run" },
        { "a stack without actions", "<stack></stack>", {}, "" },
        { "actions of no known type", "<stack><action type=\"someone__else\"/></stack>",
            { passed + ": action 1: no action has the type \"someone__else\"; it is kept as it stands and not run" },
            ": action 1: no action has the type \"someone__else\"; it is kept as it stands and not run" },
        { "bytes with markup in them", std::string("\x01\x7f<a\x02\xfe>\x10zz</a>", 14),
            { file + " is not well-formed XML: text outside the top element" },
            ": the file is not well-formed XML: text outside the top element" },
        // The reader keeps the last top element.
        { "a second top element", "<stack><action type=\"builtin__sharpen\"/></stack><stack/>",
            { file + " is not well-formed XML: a second top element <stack>" },
            ": the file is not well-formed XML: a second top element <stack>" },
        // The reader stops at the NUL, before the first step.
        { "a NUL before the first step", "<stack>" + std::string(1, '\0') + "<action type=\"builtin__sharpen\"/></stack>",
            { file + " is not well-formed XML: a NUL byte at offset 7" }, ": the file is not well-formed XML: a NUL byte at offset 7" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        // The same path is written again for each case, because the expected lines were built from
        // it before the loop.
        WriteFile(stack, c.text);
        ProgramResult run = Vornalt({ "-s", stack.string(), "-d", photos.string() });
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.standardError,
            "vornalt: CLI: Stack file " + stack.string() + " holds no action" + c.said + "; see " + m_log.string() + "\n");
        std::vector<std::string> lines { "Vornalt Log Opened" };
        // The load's lines come first, in the order of the file, then the verdict that no action
        // is left, then the close.
        lines.insert(lines.end(), c.problems.begin(), c.problems.end());
        lines.insert(lines.end(), { "ERROR: CLI: Stack file " + stack.string() + " holds no action", "Vornalt Log Closed" });
        EXPECT_EQ(Log(), lines);
    }
}

TEST_F(EndToEnd, AMissingInputFailsTheRunAfterTheOthersAreDone)
{
    fs::path photos = MakePhotos();
    fs::path outputs = Root() / "out";
    fs::path stack = ResizeAndSaveStack(outputs);
    for (const char* which : { "-f", "-d" }) {
        SCOPED_TRACE(which);
        fs::remove(m_log);
        const fs::path missing = Root() / "gone";
        // The absent input is given first, so the test shows that the run goes on to the later
        // one. The switch "-f" may be repeated: in the first round it stands twice.
        ProgramResult run = Vornalt({ "-s", stack.string(), which, missing.string(), "-f", (photos / "a.jpg").string() });
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.standardError.find("input not found: " + missing.string()), std::string::npos) << run.standardError;
        EXPECT_NE(run.standardError.find("1 file processed, 1 input not found"), std::string::npos) << run.standardError;
        // The output is number 1 although it was the second input: a name that is not found takes
        // no number. A picture that is found but fails to load does take one, as the next test
        // shows.
        EXPECT_TRUE(fs::exists(outputs / "1-a.jpg"));
        std::vector<std::string> log = Log();
        // Stops the test before log[1] is read from a log that is too short.
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[1], "ERROR: CLI: Input not found: " + missing.string());
        // The output folder is emptied between the rounds; otherwise the file left by "-f" would
        // satisfy the check for "-d". It is made again because the stack saves into it.
        fs::remove_all(outputs);
        fs::create_directories(outputs);
    }
}

TEST_F(EndToEnd, AFailedTargetGivesANonZeroExitAndTheRestIsDone)
{
    fs::path photos = MakePhotos();
    fs::path outputs = Root() / "out";
    fs::path stack = ResizeAndSaveStack(outputs);
    // A picture whose header says it is larger than the program loads fails in the engine.
    const fs::path huge = photos / "huge.png";
    WriteFile(huge, imaging_test::OversizedPngBytes());
    ProgramResult run = Vornalt({ "-s", stack.string(), "-f", huge.string(), (photos / "a.jpg").string() });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.standardError.find("1 of 2 files failed"), std::string::npos) << run.standardError;
    // The failed picture has used up number 1, so the sound one is saved as number 2.
    EXPECT_TRUE(fs::exists(outputs / "2-a.jpg"));
    std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 7u);
    EXPECT_EQ(log[1], "MESSAGE: Start: huge.png");
    // The picture is read by the first action: its error comes before that action's line.
    EXPECT_EQ(log[2].rfind("ERROR: Failed to load image " + huge.string(), 0), 0u) << log[2];
    // "Finish" follows directly, with no "Save File" line between: a failed step ends the work on
    // its picture, and the run goes on with the next.
    EXPECT_EQ(log[3], "MESSAGE: Performing In-Process Action: Resize");
    // Its error line says it failed; the runner says it no second time (D577).
    EXPECT_EQ(log[4], "MESSAGE: Finish: huge.png");
    EXPECT_EQ(log[5], "MESSAGE: Start: a.jpg");
}

TEST_F(EndToEnd, WithoutAStackToRunItNeedsADisplayForItsWindow)
{
    fs::path photos = MakePhotos();
    fs::path stack = ResizeAndSaveStack(Root() / "out");
    // No display: the windowed start says so and fails; the command-line run needs none.
    const char* display = std::getenv("DISPLAY");
    // The value is copied before the variable is removed, since the pointer from getenv may no
    // longer be valid after that. Later on, display serves just to tell whether there was a value
    // to put back.
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    // Files and folders given without "-s" are said to wait for it: the window takes none.
    const std::string inputsWait = "-f and -d take effect with -s <file.stack> only; the window opens without their files";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> errors;
        bool unknown;
    };
    const Case cases[] = {
        { "no arguments", {}, {}, false },
        { "a stack to open", { stack.string() }, {}, false },
        { "an unknown switch", { "-q", "-d", photos.string() },
            { "ERROR: Unknown parameter given on command-line: -q", "MESSAGE: CLI: " + inputsWait }, true },
        { "an unknown long switch", { "--quiet" }, { "ERROR: Unknown parameter given on command-line: --quiet" }, true },
        { "a folder without a stack", { "-d", photos.string() }, { "MESSAGE: CLI: " + inputsWait }, false },
        { "a file and a stack to open", { stack.string(), "-f", (photos / "a.jpg").string() },
            { "MESSAGE: CLI: " + inputsWait }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        ProgramResult run = Vornalt(c.arguments);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.standardError.find("cannot open the X display"), std::string::npos) << run.standardError;
        // The note about waiting inputs is expected when the case lists more lines than the one an
        // unknown switch accounts for. For "-q" with "-d" that is 2 > 1, so it must appear; for
        // "--quiet" alone 1 > 1 is false, so it must not.
        EXPECT_EQ(run.standardError.find("vornalt: " + inputsWait + "\n") != std::string::npos,
            c.errors.size() > (c.unknown ? 1u : 0u))
            << run.standardError;
        EXPECT_EQ(run.standardError.find("usage: vornalt -s <file.stack>") != std::string::npos, c.unknown)
            << run.standardError;
        // These logs have no closing line: a start that fails for want of a display ends with the
        // log still open.
        std::vector<std::string> lines { "Vornalt Log Opened" };
        lines.insert(lines.end(), c.errors.begin(), c.errors.end());
        EXPECT_EQ(Log(), lines);
        // A stack given without "-s" is meant for the window, so it must not have been run.
        EXPECT_TRUE(fs::is_empty(Root() / "out"));
    }
    // A start that never shows its window takes no file type over.
    auto folder = [](const char* variable, const char* underHome) {
        const char* value = std::getenv(variable);
        const char* home = std::getenv("HOME");
        // An empty variable counts as unset, as the desktop's base folder rules have it, and the
        // usual folder under the home folder is taken instead.
        return value && *value ? fs::path(value) : fs::path(home ? home : "/") / underHome;
    };
    const fs::path data = folder("XDG_DATA_HOME", ".local/share");
    for (const fs::path& left : { data / "applications/vornalt.desktop", folder("XDG_CONFIG_HOME", ".config") / "mimeapps.list",
             data / "mime/packages/vornalt-stack.xml" })
        EXPECT_FALSE(fs::exists(left)) << left;
    // DISPLAY is still unset at this point, which is what makes this run proof that "-s" needs no
    // display. It has to stay ahead of the lines that restore the variable.
    ProgramResult run = Vornalt({ "-s", stack.string(), "-f", (photos / "a.jpg").string() });
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_FALSE(fs::is_empty(Root() / "out"));
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
}

// A user's first command: the usage or the version on standard output, status 0, and nothing
// else: no window (there is no display here), no log, no run, whatever else was given.
TEST_F(EndToEnd, HelpAndVersionAreAnsweredOnStandardOutputWithoutAWindow)
{
    fs::path photos = MakePhotos();
    fs::path stack = ResizeAndSaveStack(Root() / "out");
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    const std::string version = "vornalt " + GetProgramVersionText() + "\n";
    struct Case {
        std::vector<std::string> arguments;
        bool usage;
    };
    // The last two cases mix the switch with others: "--help" wins over a complete run given
    // before it, and "--version" over an unknown switch after it, which would otherwise bring an
    // error and status 2.
    const Case cases[] = {
        { { "--help" }, true },
        { { "-h" }, true },
        { { "--version" }, false },
        { { "-s", stack.string(), "-d", photos.string(), "--help" }, true },
        { { "--version", "-x", stack.string() }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        ProgramResult run = Vornalt(c.arguments);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_EQ(run.standardError, "");
        // The version line opens the output in both cases; with "--help" the usage follows it.
        EXPECT_EQ(run.standardOutput.rfind(version, 0), 0u) << run.standardOutput;
        // Both ways of "the stack was not run" with their statuses: no picture found (1), a stack
        // that cannot be run (2); a stack file with mistakes is run, and exits 1; a run a signal
        // ended early exits 128 and the signal's number.
        for (const char* line : { "usage: vornalt -s <file.stack> [-f <image>...] [-d <folder>...]\n", "  -h, --help",
                 "exit status: 0 done, 1 ", ", the stack file has mistakes, ",
                 "no\n  picture was found under -f or -d (the stack was then not run), 2 ",
                 "2 the stack was not run: it could\n  not be opened, holds no action or was refused as it is",
                 "; 130 or 143 SIGINT or SIGTERM ended the\n  run early, as a cancel does" })
            EXPECT_EQ(run.standardOutput.find(line) != std::string::npos, c.usage) << run.standardOutput;
        if (!c.usage) {
            // For "--version" the output must be that line and nothing more, which the test for
            // its beginning alone would not show.
            EXPECT_EQ(run.standardOutput, version);
        }
        EXPECT_FALSE(fs::exists(m_log));
        EXPECT_TRUE(fs::is_empty(Root() / "out"));
    }
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
}

// A name inside a folder that cannot be searched (a user's `chmod -R 644` on Pictures/trip/day2)
// cannot be looked at, which is no sign that it is not there: each use of it says why it cannot be
// reached, in the line a file that cannot be read already gets. Before, "-f" and "-d" said "input
// not found", the stack "No such file or directory", the gallery "Destination folder does not
// exist" and the watermark "Failed to find watermark image". A name not there is told so as before.
TEST_F(EndToEnd, ANameInAFolderThatCannotBeSearchedIsToldWhyItCannotBeReached)
{
    const fs::path trip = Root() / "Pictures" / "trip";
    const fs::path day2 = trip / "day2";
    fs::create_directories(day2 / "sub");
    fs::create_directories(day2 / "gallery");
    WriteImage(day2 / "b.jpg", 64, 48, IMAGE_FORMAT_JPEG);
    WriteImage(day2 / "sub" / "c.jpg", 64, 48, IMAGE_FORMAT_JPEG);
    WriteImage(day2 / "mark.png", 8, 8, IMAGE_FORMAT_PNG);
    WriteImage(trip / "a.jpg", 64, 48, IMAGE_FORMAT_JPEG);
    // The program runs from a copy in the test's own folder, so the gallery's themes are copied
    // beside it, as they lie beside the built program.
    fs::copy(fs::path(VORNALT_EXECUTABLE).parent_path() / "gallery_themes", m_program.parent_path() / "gallery_themes",
        fs::copy_options::recursive);
    const fs::path outputs = Root() / "out";
    const fs::path fit = ResizeAndSaveStack(outputs);
    // Everything inside day2 is written while the folder can still be searched; the loop takes
    // that right away just for the runs.
    WriteStackFile(day2 / "fit.stack", { { u"builtin__flip", {} } });
    const fs::path gallery = Root() / "gallery.stack";
    WriteStackFile(gallery, { { u"builtin_imagegallery", { { u"destinationdir", U(day2 / "gallery") } } } });
    const fs::path watermark = Root() / "watermark.stack";
    WriteStackFile(watermark,
        { { u"builtin__watermark", { { u"contenttype", u"1" }, { u"filepath", U(day2 / "mark.png") } } } });
    const std::string see = "; see " + m_log.string() + "\n";
    const std::string denied = ": Permission denied";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        std::string standardError;
        std::string logLine; // among the log's lines
    };
    // A folder given with "-d" that cannot be reached is handled like a picture that fails to
    // load, so "1 of 1 files failed" names sub itself. The absent name in trip, which can be
    // searched, keeps the plain "input not found". An empty standardError means that text is not
    // compared for the case.
    const Case cases[] = {
        { "a picture given with -f", { "-s", fit.string(), "-f", (day2 / "b.jpg").string() }, 1,
            "vornalt: 1 of 1 files failed (first b.jpg: Resize: Invvalid file given: cannot open " + (day2 / "b.jpg").string() + denied
                + ")" + see,
            "ERROR: Failed to load image " + (day2 / "b.jpg").string() + ": -4 (cannot open " + (day2 / "b.jpg").string()
                + denied + ")" },
        { "a folder given with -d", { "-s", fit.string(), "-d", (day2 / "sub").string() }, 1,
            "vornalt: 1 of 1 files failed (first sub: Resize: Invvalid file given: cannot open " + (day2 / "sub").string() + denied
                + ")" + see,
            "ERROR: Failed to load image " + (day2 / "sub").string() + ": -4 (cannot open " + (day2 / "sub").string()
                + denied + ")" },
        { "a name not there beside it", { "-s", fit.string(), "-f", (trip / "gone.jpg").string() }, 1,
            "vornalt: input not found: " + (trip / "gone.jpg").string()
                + "\nvornalt: no picture to run the stack over; the stack was not run; 1 input not found" + see,
            "ERROR: CLI: Input not found: " + (trip / "gone.jpg").string() },
        { "the stack", { "-s", (day2 / "fit.stack").string(), "-f", (trip / "a.jpg").string() }, 2,
            "vornalt: the stack " + (day2 / "fit.stack").string() + " could not be opened" + denied + see,
            "ERROR: CLI: Stack file " + (day2 / "fit.stack").string() + " could not be opened: Invvalid file given" },
        { "the gallery's folder", { "-s", gallery.string(), "-f", (trip / "a.jpg").string() }, 1,
            "vornalt: post-processing failed: Image Gallery (" + N(ErrorCodeText(RESULT_INVALID_FILE))
                + ": Destination folder cannot be reached (" + (day2 / "gallery").string() + ")" + denied + ")" + see,
            "ERROR: Image Gallery: Destination folder cannot be reached (" + (day2 / "gallery").string() + ")" + denied },
        { "the watermark's picture", { "-s", watermark.string(), "-f", (trip / "a.jpg").string() }, 1, "",
            "ERROR: Watermark: Failed to load watermark image " + (day2 / "mark.png").string() + ": -4 (cannot open "
                + (day2 / "mark.png").string() + denied + ")" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        // Mode 0644 lets the folder be listed but not searched, so the names in it are visible and
        // yet cannot be reached.
        fs::permissions(day2, fs::perms(0644));
        ProgramSetting heed;
        // Root passes over file permissions, so the child is told to give that power up. If it
        // cannot, it exits with kNoPermissionChecks, and the test is skipped because the denial
        // cannot be produced.
        heed.heedPermissions = true;
        ProgramResult run = Vornalt(c.arguments, heed);
        // The right to search comes back straight after the run, before a check can leave the
        // test, so that the next case and the clean-up can get into the folder.
        fs::permissions(day2, fs::perms(0755));
        if (run.exitCode == kNoPermissionChecks)
            GTEST_SKIP() << "root here cannot give up its power over file permissions";
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.standardError;
        if (!c.standardError.empty()) {
            EXPECT_EQ(run.standardError, c.standardError);
        }
        const std::vector<std::string> log = Log();
        std::string all;
        for (const std::string& line : log)
            all += line + "\n";
        // The line is looked for anywhere in the log, because the lines around it differ from case
        // to case; the joined log is shown if it is not found.
        EXPECT_NE(std::find(log.begin(), log.end(), c.logLine), log.end()) << all;
    }
}

// Inputs were given and none held a picture: the run fails saying so, and nothing runs (the
// archive of an earlier run stays). "-s" with no input at all runs the post-processing.
TEST_F(EndToEnd, InputsWithoutAPictureFailTheRunAndNothingIsDelivered)
{
    fs::path photos = MakePhotos();
    const fs::path empty = Root() / "empty";
    const fs::path texts = Root() / "texts";
    fs::create_directories(empty);
    fs::create_directories(texts / "deeper");
    WriteFile(texts / "deeper" / "notes.txt", "no picture here\n");
    const fs::path outputs = Root() / "out";
    fs::create_directories(outputs);
    const fs::path zip = Root() / "all.zip";
    // Plain text stands in for the old archive: the test just compares bytes, and a zip step that
    // ran would replace them.
    WriteFile(zip, "the archive of an earlier run");
    const fs::path stack = Root() / "zip.stack";
    WriteStackFile(stack, { { u"builtin__savefile", { { u"destfolder", U(outputs) }, { u"filenametemplate", u"%o" } } },
                              { u"builtin_zipall", { { u"zippath", U(zip) } } } });
    const std::string notRun = "ERROR: CLI: Stack file " + stack.string() + " was not run: no picture to run it over";
    const std::string see = "; see " + m_log.string() + "\n";
    struct Case {
        const char* name;
        std::vector<std::string> inputs;
        std::string standardError;
        std::vector<std::string> errors;
    };
    // With two empty-handed folders the log has a line for each, while standard error names both
    // in one sentence, joined by ", ". The folder texts has its file one level down, so the search
    // must have gone through subfolders before it gave up.
    const Case cases[] = {
        { "an empty folder", { "-d", empty.string() },
            "vornalt: no picture found under " + empty.string() + "; the stack was not run" + see,
            { "ERROR: CLI: No picture found under " + empty.string(), notRun } },
        { "folders without pictures", { "-d", texts.string(), empty.string() },
            "vornalt: no picture found under " + texts.string() + ", " + empty.string() + "; the stack was not run" + see,
            { "ERROR: CLI: No picture found under " + texts.string(), "ERROR: CLI: No picture found under " + empty.string(),
                notRun } },
        { "a file that is not there", { "-f", (Root() / "gone.jpg").string() },
            "vornalt: input not found: " + (Root() / "gone.jpg").string()
                + "\nvornalt: no picture to run the stack over; the stack was not run; 1 input not found" + see,
            { "ERROR: CLI: Input not found: " + (Root() / "gone.jpg").string(), notRun } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        std::vector<std::string> arguments { "-s", stack.string() };
        arguments.insert(arguments.end(), c.inputs.begin(), c.inputs.end());
        ProgramResult run = Vornalt(arguments);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.standardError, c.standardError);
        // The expected log has no "Start Post Processing": the run stops before the step that
        // would write the archive.
        std::vector<std::string> lines { "Vornalt Log Opened" };
        lines.insert(lines.end(), c.errors.begin(), c.errors.end());
        lines.push_back("Vornalt Log Closed");
        EXPECT_EQ(Log(), lines);
        EXPECT_EQ(ReadFile(zip), "the archive of an earlier run");
    }

    // No input at all: the stack's post-processing runs over no file, and that is a success.
    fs::remove(m_log);
    // This stack has no zip step, so the run with no input leaves the archive out of play.
    const fs::path saveOnly = ResizeAndSaveStack(outputs);
    ProgramResult alone = Vornalt({ "-s", saveOnly.string() });
    ASSERT_FALSE(alone.timedOut);
    EXPECT_EQ(alone.exitCode, 0) << alone.standardError;
    EXPECT_EQ(alone.standardError, "vornalt: 0 files processed; log in " + m_log.string() + "\n");
    // The post-processing lines do appear here. That sets a run given no input apart from one
    // whose inputs held no picture, which fails with status 1.
    EXPECT_EQ(Log(), (std::vector<std::string> { "Vornalt Log Opened", "MESSAGE: Start Post Processing",
                         "MESSAGE: Finished Post Processing", "Vornalt Log Closed" }));
}

} // namespace
