// Mistakes a user makes with the real program (a misspelt stack, a stray switch, two photos of
// one name, files that are no pictures) each get a line in the log and a failing exit code,
// while the run still does what it can.

#include "AppTestSupport.h"
#include "VanishShim.h"
#include "FtpPeer.h"
#include "platform/testmain/ChildRuns.h"

#include "components/net/tests/NetTestSupport.h"

#include "engine/ResultCodes.h"
#include "platform/base/FileAtomicWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>

using namespace apptest;

namespace {

class RunProblems : public ProgramRunTest {
protected:
    void SetUp() override
    {
        ProgramRunTest::SetUp();
        m_photos = Root() / "photos";
        m_outputs = Root() / "out";
        fs::create_directories(m_photos);
        fs::create_directories(m_outputs);
        WriteImage(m_photos / "a.jpg", 160, 120, IMAGE_FORMAT_JPEG);
        WriteImage(m_photos / "b.png", 80, 60, IMAGE_FORMAT_PNG);
    }

    // A save-file action writing JPEGs named after their source into the outputs folder.
    std::string SaveAction() const
    {
        return "<action type=\"builtin__savefile\"><destfolder>" + m_outputs.string()
            + "</destfolder><filenametemplate>%o</filenametemplate><destfiletype>2</destfiletype></action>";
    }

    fs::path Stack(const std::string& text, const std::string& name = "my.stack")
    {
        fs::path stack = Root() / name;
        WriteFile(stack, text);
        return stack;
    }

    std::vector<std::string> Outputs() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_outputs))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static bool Has(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    static std::string Joined(const std::vector<std::string>& lines)
    {
        std::string out;
        for (const std::string& line : lines)
            out += line + "\n";
        return out;
    }
    static long Count(const std::vector<std::string>& lines, const std::string& prefix)
    {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }

    fs::path m_photos;
    fs::path m_outputs;
};

// What a stack file of a newer version may hold (a step or a property this version has not) is
// passed over with a line naming it; the run is judged by the actions that ran, and its closing
// line counts what was passed over.
TEST_F(RunProblems, StepsAndPropertiesThisVersionCannotReadArePassedOverAndTheRunIsJudgedWithoutThem)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> passedOver; // after "MESSAGE: Stack: <path>"
        std::pair<long, long> outputSize;
    };
    const Case cases[] = {
        { "a misspelt action type",
            "<stack><action type=\"builtin__resizeimag\"><width>40</width></action>" + SaveAction() + "</stack>",
            { ": action 1: no action has the type \"builtin__resizeimag\"; it is kept as it stands and not run" },
            { 160, 120 } },
        { "a property the action does not have",
            "<stack><action type=\"builtin__resizeimage\"><Width>40</Width></action>" + SaveAction() + "</stack>",
            { ": action 1 (builtin__resizeimage) has no property \"Width\"; it is ignored" }, { 300, 225 } },
        { "an unknown type between two known ones, and an element that is no action",
            "<stack><action type=\"builtin__resizeimage\"><width>40</width></action><action type=\"builtin__sparkle\"/>"
            "<note>by hand</note>" + SaveAction() + "</stack>",
            { ": action 2: no action has the type \"builtin__sparkle\"; it is kept as it stands and not run",
                ": element 3 <note> is not an action; it is kept as it stands and not run" },
            { 40, 30 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        fs::remove_all(m_outputs);
        fs::create_directories(m_outputs);
        fs::path stack = Stack(c.text);
        const std::string before = ReadFile(stack);
        ProgramResult run = Vornalt({ "-s", stack.string(), "-f", (m_photos / "a.jpg").string() });
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        // A script hears that the picture came out without them.
        const std::string passedOver = c.passedOver.size() == 1
            ? "1 step or property of the stack was passed over"
            : std::to_string(c.passedOver.size()) + " steps or properties of the stack were passed over";
        EXPECT_EQ(run.standardError, "vornalt: 1 file processed; " + passedOver + "; see " + m_log.string() + "\n");
        std::vector<std::string> log = Log();
        ASSERT_GT(log.size(), c.passedOver.size());
        for (std::size_t i = 0; i < c.passedOver.size(); ++i)
            EXPECT_EQ(log[1 + i], "MESSAGE: Stack: " + stack.string() + c.passedOver[i]);
        EXPECT_EQ(Count(log, "ERROR: "), 0) << Joined(log);
        EXPECT_EQ(ImageSize(m_outputs / "a.jpg"), c.outputSize);
        EXPECT_EQ(ReadFile(stack), before);
    }
}

TEST_F(RunProblems, StackFileMistakesAreNamedAndFailTheRunAfterItsWork)
{
    const std::string resize = "<action type=\"builtin__resizeimage\"><width>40</width><aspectedge>width</aspectedge></action>";
    struct Case {
        const char* name;
        std::string text;
        std::string error; // after "ERROR: Stack: <path>"
        std::pair<long, long> outputSize;
    };
    const Case cases[] = {
        { "a choice the property does not offer",
            "<stack><action type=\"builtin__resizeimage\"><width>40</width><height>10</height><aspectedge>Width</aspectedge>"
            "</action>" + SaveAction() + "</stack>",
            ": action 1 (builtin__resizeimage): property aspectedge: \"Width\" is not one of width, height, none; the "
            "default \"width\" is kept",
            { 40, 30 } },
        { "a number that is not a number",
            "<stack><action type=\"builtin__resizeimage\"><width>4O</width></action>" + SaveAction() + "</stack>",
            ": action 1 (builtin__resizeimage): property width: \"4O\" is not a whole number; the default \"300\" is kept",
            { 300, 225 } },
        { "an output type there is not",
            "<stack>" + resize + "<action type=\"builtin__savefile\"><destfolder>" + m_outputs.string()
                + "</destfolder><filenametemplate>%o</filenametemplate><destfiletype>9</destfiletype></action></stack>",
            ": action 2 (builtin__savefile): property destfiletype: \"9\" is not one of 1, 2, 3, 4, 5; the default "
            "\"1\" is kept",
            { 40, 30 } },
        { "a missing end tag", "<stack>" + resize + SaveAction(), " is not well-formed XML: missing end tag of <stack>",
            { 40, 30 } },
        { "another top element", "<stacks>" + resize + SaveAction() + "</stacks>",
            ": the top element is <stacks>, not <stack>", { 40, 30 } },
        // The reader stops at the NUL: the rest of the file is the user's, and lost to the run.
        { "a NUL byte", "<stack>" + resize + SaveAction() + std::string(1, '\0') + "<action type=\"builtin__flip\"/></stack>",
            " is not well-formed XML: a NUL byte at offset " + std::to_string(7 + resize.size() + SaveAction().size()),
            { 40, 30 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        fs::remove_all(m_outputs);
        fs::create_directories(m_outputs);
        fs::path stack = Stack(c.text);
        ProgramResult run = Vornalt({ "-s", stack.string(), "-f", (m_photos / "a.jpg").string() });
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        EXPECT_NE(run.standardError.find("1 file processed, 1 problem in the stack file"), std::string::npos)
            << run.standardError;
        std::vector<std::string> log = Log();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[1], "ERROR: Stack: " + stack.string() + c.error);
        EXPECT_EQ(Count(log, "ERROR: "), 1) << Joined(log);
        // What could run, ran.
        EXPECT_EQ(ImageSize(m_outputs / "a.jpg"), c.outputSize);
    }
}

TEST_F(RunProblems, AStackWhoseImageWorkIsNeverSavedIsToldAbout)
{
    const std::string resize = "<action type=\"builtin__resizeimage\"><width>40</width></action>";
    struct Case {
        const char* name;
        std::string actions;
        bool warned;
    };
    const Case cases[] = {
        { "no save at all", resize, true },
        { "a save before the last image action", SaveAction() + resize, true },
        { "a save at the end", resize + SaveAction(), false },
        { "only a save", SaveAction(), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        fs::path stack = Stack("<stack>" + c.actions + "</stack>");
        ProgramResult run = Vornalt({ "-s", stack.string(), "-f", (m_photos / "a.jpg").string() });
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        std::vector<std::string> log = Log();
        EXPECT_EQ(Has(log, "MESSAGE: CLI: Stack file " + stack.string()
                          + ": no Save File action follows the image actions; their results are not saved"),
            c.warned)
            << Joined(log);
    }
}

TEST_F(RunProblems, AFailedTargetSaysWhichActionFailedAndWhy)
{
    // "Original" as the output type, and a source whose name tells no type: the save fails
    // without a line of its own.
    fs::copy_file(m_photos / "a.jpg", m_photos / "scan.jpe");
    fs::path stack = Stack("<stack><action type=\"builtin__savefile\"><destfolder>" + m_outputs.string()
        + "</destfolder><filenametemplate>%o</filenametemplate><destfiletype>1</destfiletype></action></stack>");
    ProgramResult run = Vornalt({ "-s", stack.string(), "-f", (m_photos / "scan.jpe").string() });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_FALSE(ErrorCodeText(RESULT_INVALID_FILE).empty());
    EXPECT_EQ(Log(), (std::vector<std::string> { "Vornalt Log Opened", "MESSAGE: Start: scan.jpe",
                         "MESSAGE: Performing In-Process Action: Save File",
                         "ERROR: CLI: Save File failed on scan.jpe: " + N(ErrorCodeText(RESULT_INVALID_FILE)) + " (2)",
                         "MESSAGE: Finish: scan.jpe", "MESSAGE: Start Post Processing",
                         "MESSAGE: Finished Post Processing", "Vornalt Log Closed" }));
}

// Each action's "Performing" line is written once it has run: the lines its work wrote come
// before it. A failure the action logged itself is not said again by the runner (D577).
TEST_F(RunProblems, EachStepsLineFollowsTheLinesOfItsWork)
{
    WriteFile(Root() / "a-file", "not a folder");
    fs::path stack = Stack("<stack><action type=\"builtin__resizeimage\"><width>40</width><aspectedge>width</aspectedge>"
                           "</action><action type=\"builtin__savefile\"><destfolder>"
        + (m_outputs / "gone").string()
        + "</destfolder><filenametemplate>%o</filenametemplate><destfiletype>2</destfiletype></action>"
          "<action type=\"builtin_zipall\"><zippath>"
        + (Root() / "a-file" / "x.zip").string() + "</zippath></action></stack>");
    ProgramResult run = Vornalt({ "-s", stack.string(), "-f", (m_photos / "a.jpg").string() });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    // Error lines in a row read as one "ERROR" here; their texts are asserted elsewhere.
    std::vector<std::string> steps;
    for (const std::string& line : Log())
        if (line.rfind("ERROR: ", 0) != 0)
            steps.push_back(line);
        else if (steps.back() != "ERROR")
            steps.push_back("ERROR");
    EXPECT_EQ(steps, (std::vector<std::string> { "Vornalt Log Opened", "MESSAGE: Start: a.jpg",
                         "MESSAGE: Performing In-Process Action: Resize", "ERROR",
                         "MESSAGE: Performing In-Process Action: Save File", "MESSAGE: Finish: a.jpg",
                         "MESSAGE: Start Post Processing", "MESSAGE: Zip: Zipping all in-process action output files",
                         "ERROR", "MESSAGE: Performing Post-Process Action Zip", "MESSAGE: Error Post Processing",
                         "Vornalt Log Closed" }))
        << Joined(Log());
    EXPECT_EQ(Count(Log(), "ERROR: CLI: "), 0) << Joined(Log());
}

// A run in which every picture failed (the Save File folder is missing) delivers nothing: the
// archive of an earlier run stays as it was, the upload after it does not run, and the closing
// line names the first picture's reason and the delivery that had nothing to deliver.
TEST_F(RunProblems, ARunWhereEveryPictureFailedReplacesAndSendsNothing)
{
    const fs::path missing = Root() / "missing-out";
    const fs::path zip = Root() / "all.zip";
    WriteFile(zip, "the archive of an earlier run");
    // The upload would fail at once if it ran: nothing listens on port 1.
    fs::path stack = Stack("<stack><action type=\"builtin__savefile\"><destfolder>" + missing.string()
        + "</destfolder><filenametemplate>%o</filenametemplate><destfiletype>2</destfiletype></action>"
          "<action type=\"builtin_zipall\"><zippath>" + zip.string() + "</zippath></action>"
          "<action type=\"builtin_ftp\"><ftphost>127.0.0.1</ftphost><ftpport>1</ftpport><username>u</username>"
          "<destinationdir>/</destinationdir></action></stack>");
    ProgramResult run = Vornalt({ "-s", stack.string(), "-d", m_photos.string() });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    EXPECT_EQ(ReadFile(zip), "the archive of an earlier run");
    EXPECT_FALSE(fs::exists(missing));
    // The window's words ("files"), no result numbers, and the upload named as not run.
    const std::string closing = "vornalt: 2 of 2 files failed (first a.jpg: Save File: "
        + N(ErrorCodeText(RESULT_FILE_SAVE_FAILED)) + ": ";
    EXPECT_EQ(run.standardError.rfind(closing, 0), 0u) << run.standardError;
    EXPECT_NE(run.standardError.find(": the folder " + missing.string() + " does not exist); "), std::string::npos)
        << run.standardError;
    EXPECT_NE(run.standardError.find("; post-processing failed: Zip (" + N(ErrorCodeText(RESULT_ACTION_FAILED))
                  + ": nothing to deliver: no output of this run reached it); FTP not run; see "),
        std::string::npos) << run.standardError;
    EXPECT_EQ(run.standardError.find("(1"), std::string::npos) << run.standardError;
    const std::vector<std::string> log = Log();
    const std::vector<std::string> after(std::find(log.begin(), log.end(), "MESSAGE: Start Post Processing"), log.end());
    EXPECT_EQ(after, (std::vector<std::string> { "MESSAGE: Start Post Processing",
                         "MESSAGE: Zip: Zipping all in-process action output files",
                         "ERROR: Zip: Nothing to deliver: no output of this run reached it; nothing was replaced or sent",
                         "MESSAGE: Performing Post-Process Action Zip", "ERROR: CLI: FTP was not run: Zip failed before it", "MESSAGE: Error Post Processing",
                         "Vornalt Log Closed" }))
        << Joined(log);
}

// A command-line run needs no desktop: with DISPLAY naming a server that takes connections but
// never answers (an X server on a host gone quiet), it runs and never connects.
TEST_F(RunProblems, ACommandLineRunNeverTouchesTheDisplay)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    int display = -1;
    for (int number = 150; number < 250 && display < 0; ++number) {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(6000 + number));
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            display = number;
    }
    ASSERT_GE(display, 0) << "no free X port on loopback";
    ASSERT_EQ(::listen(listener, 8), 0);
    const char* before = std::getenv("DISPLAY");
    const std::string kept = before ? before : "";
    ::setenv("DISPLAY", ("127.0.0.1:" + std::to_string(display)).c_str(), 1);
    fs::path stack = Stack("<stack>" + SaveAction() + "</stack>");
    ProgramResult run = RunProgram(m_program, { "-s", stack.string(), "-f", (m_photos / "a.jpg").string() }, Root(),
        std::chrono::seconds(30));
    if (before)
        ::setenv("DISPLAY", kept.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
    const int connection = ::accept(listener, nullptr, nullptr);
    const int acceptError = errno;
    if (connection >= 0)
        ::close(connection);
    ::close(listener);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_TRUE(connection < 0 && (acceptError == EAGAIN || acceptError == EWOULDBLOCK)) << "the run connected to the display";
    EXPECT_EQ(Outputs(), (std::vector<std::string> { "a.jpg" }));
}

TEST_F(RunProblems, StraySwitchesAndAbsolutePathsOnTheCommandLine)
{
    fs::path stack = Stack("<stack>" + SaveAction() + "</stack>");
    const std::string a = (m_photos / "a.jpg").string();
    const std::string b = (m_photos / "b.png").string();

    // A missing file at the top of the tree is a missing input, not a switch.
    ProgramResult missing = Vornalt({ "-s", stack.string(), "-f", "/vornalt-no-such-photo.jpg", a });
    ASSERT_FALSE(missing.timedOut);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.standardError.find("1 file processed, 1 input not found"), std::string::npos)
        << missing.standardError;
    std::vector<std::string> log = Log();
    EXPECT_TRUE(Has(log, "ERROR: CLI: Input not found: /vornalt-no-such-photo.jpg")) << Joined(log);
    EXPECT_EQ(Count(log, "ERROR: Unknown parameter"), 0) << Joined(log);

    // An unknown switch in the middle: the run is done, the exit code says something was wrong.
    fs::remove(m_log);
    fs::remove_all(m_outputs);
    fs::create_directories(m_outputs);
    ProgramResult verbose = Vornalt({ "-s", stack.string(), "-f", b, "--verbose", a });
    ASSERT_FALSE(verbose.timedOut);
    EXPECT_EQ(verbose.exitCode, 1);
    EXPECT_NE(verbose.standardError.find("usage: vornalt -s <file.stack>"), std::string::npos) << verbose.standardError;
    EXPECT_NE(verbose.standardError.find("2 files processed, 1 unknown parameter"), std::string::npos)
        << verbose.standardError;
    EXPECT_EQ(Outputs(), (std::vector<std::string> { "a.jpg", "b.jpg" }));
    EXPECT_TRUE(Has(Log(), "ERROR: Unknown parameter given on command-line: --verbose")) << Joined(Log());
    EXPECT_NE(verbose.standardError.find("vornalt: unknown parameter given on command-line: --verbose\n"), std::string::npos)
        << verbose.standardError;
}

TEST_F(RunProblems, TwoInputsNeverEndInOneFile)
{
    fs::create_directories(m_photos / "x");
    fs::create_directories(m_photos / "y");
    WriteImage(m_photos / "x" / "same.jpg", 64, 48, IMAGE_FORMAT_JPEG);
    WriteImage(m_photos / "y" / "same.jpg", 32, 24, IMAGE_FORMAT_JPEG);
    // Left by an earlier run: replaced as always.
    WriteFile(m_outputs / "same.jpg", "an old output");
    fs::path stack = Stack("<stack>" + SaveAction() + "</stack>");
    const std::string first = (m_photos / "x" / "same.jpg").string();
    const std::string second = (m_photos / "y" / "same.jpg").string();

    ProgramResult run = Vornalt({ "-s", stack.string(), "-f", first, second, (m_photos / "a.jpg").string() });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.standardError.find("1 of 3 files failed"), std::string::npos) << run.standardError;
    EXPECT_EQ(ImageSize(m_outputs / "same.jpg"), (std::pair<long, long> { 64, 48 }));
    EXPECT_EQ(Outputs(), (std::vector<std::string> { "a.jpg", "same.jpg" }));
    std::vector<std::string> log = Log();
    EXPECT_TRUE(Has(log, "ERROR: Save File: " + second + " is not saved: " + (m_outputs / "same.jpg").string()
                        + ", made from " + first + " in this run, has that name"))
        << Joined(log);
}

// Outputs whose names are links are one output where the links lead to one file: two dangling
// links to one file not there yet, a link to a name the run itself writes (either input first),
// a chain of links. The later picture is not saved, named with both inputs, and the file holds
// the first picture; every link stays as it was.
TEST_F(RunProblems, TwoInputsNeverEndInOneFileThroughLinks)
{
    const std::string a = (m_photos / "a.jpg").string();
    const std::string b = (m_photos / "b.png").string();
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // in out/: name, where it leads
        std::vector<std::string> inputs;                        // in the order given
        std::string written;                                    // the one file both would get
        std::vector<std::string> outputs;                       // what out/ holds afterwards
    };
    const Case cases[] = {
        { "two dangling links to one file", { { "a.jpg", "shared.jpg" }, { "b.jpg", "shared.jpg" } }, { a, b },
            "out/shared.jpg", { "a.jpg", "b.jpg", "shared.jpg" } },
        { "a link to a name the run writes, the link first", { { "a.jpg", "b.jpg" } }, { a, b }, "out/b.jpg",
            { "a.jpg", "b.jpg" } },
        { "a link to a name the run writes, the name first", { { "a.jpg", "b.jpg" } }, { b, a }, "out/b.jpg",
            { "a.jpg", "b.jpg" } },
        { "a chain into another folder",
            { { "a.jpg", "hop.jpg" }, { "hop.jpg", "../elsewhere/shared.jpg" },
                { "b.jpg", (Root() / "elsewhere" / "shared.jpg").string() } },
            { a, b }, "elsewhere/shared.jpg", { "a.jpg", "b.jpg", "hop.jpg" } },
    };
    const std::map<std::string, std::pair<long, long>> sizes { { a, { 160, 120 } }, { b, { 80, 60 } } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        fs::remove_all(m_outputs);
        fs::remove_all(Root() / "elsewhere");
        fs::create_directories(m_outputs);
        fs::create_directories(Root() / "elsewhere");
        for (const auto& [name, target] : c.links)
            fs::create_symlink(target, m_outputs / name);
        std::vector<std::string> arguments { "-s", Stack("<stack>" + SaveAction() + "</stack>").string(), "-f" };
        arguments.insert(arguments.end(), c.inputs.begin(), c.inputs.end());
        ProgramResult run = Vornalt(arguments);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        EXPECT_NE(run.standardError.find("vornalt: 1 of 2 files failed"), std::string::npos) << run.standardError;
        // The first picture is in the file; the second wrote nothing over it.
        EXPECT_EQ(ImageSize(Root() / c.written), sizes.at(c.inputs[0]));
        EXPECT_EQ(Outputs(), c.outputs);
        for (const auto& [name, target] : c.links) {
            ASSERT_TRUE(fs::is_symlink(m_outputs / name)) << name;
            EXPECT_EQ(fs::read_symlink(m_outputs / name).string(), target) << name;
        }
        const std::string second = (m_outputs / (fs::path(c.inputs[1]).stem().string() + ".jpg")).string();
        const std::vector<std::string> log = Log();
        EXPECT_TRUE(Has(log, "ERROR: Save File: " + c.inputs[1] + " is not saved: " + second + ", made from " + c.inputs[0]
                            + " in this run, has that name"))
            << Joined(log);
        EXPECT_EQ(Count(log, "ERROR: "), 1) << Joined(log);
    }
}

// Said in the log and on standard error, and the run fails for them, as it would for such a file
// given with "-f"; the pictures beside them are still processed.
TEST_F(RunProblems, FilesNamedLikePicturesThatAreNoneAreSkippedAloud)
{
    WriteFile(m_photos / "letter.jpg", "Dear Sir,\n");
    WriteFile(m_photos / "empty.png", "");
    WriteFile(m_photos / "notes.txt", "not a picture, and not named like one");
    fs::path stack = Stack("<stack>" + SaveAction() + "</stack>");
    ProgramResult run = Vornalt({ "-s", stack.string(), "-d", m_photos.string() });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    for (const char* name : { "letter.jpg", "empty.png" })
        EXPECT_NE(run.standardError.find("vornalt: skipped " + (m_photos / name).string() + ": not a picture\n"),
            std::string::npos) << run.standardError;
    EXPECT_EQ(run.standardError.find("notes.txt"), std::string::npos) << run.standardError;
    EXPECT_NE(run.standardError.find("vornalt: 2 files processed, 2 files skipped as no picture; see "), std::string::npos)
        << run.standardError;
    std::vector<std::string> log = Log();
    EXPECT_TRUE(Has(log, "ERROR: CLI: Skipped " + (m_photos / "letter.jpg").string() + ": not a picture")) << Joined(log);
    EXPECT_TRUE(Has(log, "ERROR: CLI: Skipped " + (m_photos / "empty.png").string() + ": not a picture")) << Joined(log);
    EXPECT_EQ(Count(log, "ERROR: "), 2) << Joined(log);
    EXPECT_EQ(Outputs(), (std::vector<std::string> { "a.jpg", "b.jpg" }));
}

TEST_F(RunProblems, AJpegCutShortIsProcessedWithTheDecodersWords)
{
    std::string bytes = ReadFile(m_photos / "a.jpg");
    ASSERT_GT(bytes.size(), 400u);
    WriteFile(m_photos / "a.jpg", bytes.substr(0, bytes.size() - 40));
    fs::path stack = Stack("<stack><action type=\"builtin__resizeimage\"><width>80</width></action>" + SaveAction() + "</stack>");
    ProgramResult run = Vornalt({ "-s", stack.string(), "-d", m_photos.string() });
    ASSERT_FALSE(run.timedOut);
    // Written as far as it could be read, but a problem all the same: the run fails and says why.
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    EXPECT_NE(run.standardError.find("vornalt: 2 files processed, 1 damaged picture processed as far as it could be read; see "),
        std::string::npos) << run.standardError;
    std::vector<std::string> log = Log();
    EXPECT_TRUE(Has(log, "ERROR: Image " + (m_photos / "a.jpg").string()
                          + " is damaged; processed as far as it could be read: JPEG: Premature end of JPEG file"))
        << Joined(log);
    EXPECT_EQ(Count(log, "ERROR: "), 1) << Joined(log);
    EXPECT_EQ(ImageSize(m_outputs / "a.jpg"), (std::pair<long, long> { 80, 60 }));
    EXPECT_EQ(Outputs(), (std::vector<std::string> { "a.jpg", "b.jpg" }));
}

TEST_F(RunProblems, APathWithABackslashIsRefusedUnderBothSwitches)
{
    fs::path odd = m_photos / "holiday\\beach.jpg";
    fs::copy_file(m_photos / "a.jpg", odd);
    fs::path stack = Stack("<stack>" + SaveAction() + "</stack>");
    const std::string refused = "ERROR: CLI: Input refused: " + odd.string()
        + ": its path holds a backslash, which is not handled yet";
    for (const char* which : { "-f", "-d" }) {
        SCOPED_TRACE(which);
        fs::remove(m_log);
        fs::remove_all(m_outputs);
        fs::create_directories(m_outputs);
        std::vector<std::string> arguments { "-s", stack.string() };
        if (std::string(which) == "-f")
            arguments.insert(arguments.end(), { "-f", odd.string(), (m_photos / "a.jpg").string(), (m_photos / "b.png").string() });
        else
            arguments.insert(arguments.end(), { "-d", m_photos.string() });
        ProgramResult run = Vornalt(arguments);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.standardError.find("2 files processed, 1 input refused"), std::string::npos) << run.standardError;
        EXPECT_TRUE(Has(Log(), refused)) << Joined(Log());
        EXPECT_EQ(Outputs(), (std::vector<std::string> { "a.jpg", "b.jpg" }));
    }
}

} // namespace

namespace {

// The standard output of a shell command.
std::string CommandOutput(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    ::pclose(pipe);
    return out;
}

std::vector<std::string> SortedLines(const std::string& text, const std::string& prefix = "")
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line.substr(prefix.size()));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST_F(RunProblems, ZipNamesReadTheSameInEveryTool)
{
    const std::vector<std::string> names { "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln.jpg", "caf\xC3\xA9.jpg",
        "\xE6\x97\xA5\xE6\x9C\xAC.jpg", "plain.jpg" };
    fs::create_directories(m_photos / "x");
    for (const std::string& name : names)
        WriteImage(m_photos / "x" / name, 16, 12, IMAGE_FORMAT_JPEG);
    fs::path zip = Root() / "Galerie f\xC3\xBCr Oma.zip";
    fs::path stack = Stack("<stack>" + SaveAction() + "<action type=\"builtin_zipall\"><zippath>" + zip.string()
        + "</zippath></action></stack>");
    ProgramResult run = Vornalt({ "-s", stack.string(), "-d", (m_photos / "x").string() });
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.exitCode, 0) << run.standardError;

    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    const std::string quoted = "'" + zip.string() + "'";
    EXPECT_EQ(SortedLines(CommandOutput("LC_ALL=C.UTF-8 unzip -Z1 " + quoted)), expected);
    EXPECT_EQ(SortedLines(CommandOutput("LC_ALL=C.UTF-8 7z l -ba -slt " + quoted), "Path = "), expected);
    EXPECT_EQ(SortedLines(CommandOutput("python3 -c 'import sys, zipfile; "
                                        "print(\"\\n\".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "
                              + quoted)),
        expected);
}

// A save that fails on the commit threads after its picture was logged as finished, here on a
// file system too small for it, keeps that picture out of the archive and fails the run; the
// pictures after it stay whole and are delivered.
// A saved picture removed, or made unreadable, at each moment of its run, from its save to Zip
// All's write (every look at it and every open of it, one after the other): wherever it falls, the
// picture is in the archive, or the run names it as left out with the system's words and counts
// it (exit 1), or its save fails and says so, or (unreadable once the archive is being written)
// the write fails and names the picture that failed it. Never is a picture missing from the
// archive without a word, nor an archive left unwritten without its reason.
TEST_F(RunProblems, APictureGoneAtAnyMomentOfZipAllIsInTheArchiveOrNamedAndCounted)
{
    const fs::path shim = BuildVanishShim(Root());
    ASSERT_FALSE(shim.empty());
    const fs::path zip = Root() / "all.zip";
    const fs::path gone = m_outputs / "b.jpg";
    fs::path stack = Stack("<stack>" + SaveAction() + "<action type=\"builtin_zipall\"><zippath>" + zip.string()
        + "</zippath></action></stack>");
    struct Way {
        const char* mode;
        std::string reason;
    };
    const Way ways[] = { { "removed", "No such file or directory." }, { "unreadable", "Permission denied." } };
    for (const Way& way : ways) {
        std::map<std::string, int> outcomes;
        int moment = 1;
        for (; moment <= 80; ++moment) {
            SCOPED_TRACE(std::string(way.mode) + " before look or open " + std::to_string(moment));
            fs::remove(m_log);
            fs::remove(zip);
            fs::remove_all(m_outputs);
            fs::create_directories(m_outputs);
            const fs::path mark = Root() / "touched";
            fs::remove(mark);
            ProgramResult run;
            {
                PreloadedShim preload(shim);
                ChildVariable mode("VANISH_MODE", way.mode);
                ChildVariable path("VANISH_PATH", gone.string());
                ChildVariable at("VANISH_AT", std::to_string(moment));
                ChildVariable marker("VANISH_MARK", mark.string());
                ProgramSetting setting;
                setting.heedPermissions = true;
                run = Vornalt({ "-s", stack.string(), "-f", (m_photos / "a.jpg").string(), (m_photos / "b.png").string() },
                    setting);
            }
            ASSERT_FALSE(run.timedOut);
            if (run.exitCode == kNoPermissionChecks)
                GTEST_SKIP() << "file permissions cannot be made to hold here";
            if (!fs::exists(mark))
                break; // every moment has been tried
            const std::vector<std::string> log = Log();
            const std::string failedWrite = "cannot read " + gone.string() + ": " + way.reason;
            if (!fs::exists(zip)) {
                // Only what cannot be read fails the write; what is gone is left out.
                EXPECT_STREQ(way.mode, "unreadable");
                EXPECT_EQ(run.exitCode, 1) << run.standardError;
                EXPECT_NE(run.standardError.find("post-processing failed: Zip (" + N(ErrorCodeText(RESULT_FILE_SAVE_FAILED))
                              + ": " + failedWrite + ")"),
                    std::string::npos)
                    << run.standardError;
                EXPECT_TRUE(Has(log, "ERROR: Zip: Failed to write final zip to " + zip.string() + ": " + failedWrite))
                    << Joined(log);
                ++outcomes["the write failed and named it"];
                continue;
            }
            const std::vector<std::string> entries = SortedLines(CommandOutput("unzip -Z1 '" + zip.string() + "'"));
            if (entries == std::vector<std::string> { "a.jpg", "b.jpg" }) {
                EXPECT_EQ(run.exitCode, 0) << run.standardError;
                EXPECT_EQ(run.standardError.rfind("vornalt: 2 files processed; log in ", 0), 0u) << run.standardError;
                ++outcomes["in the archive"];
                continue;
            }
            ASSERT_EQ(entries, std::vector<std::string> { "a.jpg" }) << Joined(log);
            EXPECT_EQ(run.exitCode, 1) << run.standardError;
            if (run.standardError.find("1 of 2 files failed (first b.png: Save File") != std::string::npos) {
                ++outcomes["its save failed"];
                continue;
            }
            EXPECT_EQ(run.standardError.rfind("vornalt: 2 files processed, 1 file left out of Zip; see ", 0), 0u)
                << run.standardError;
            EXPECT_TRUE(Has(log, "ERROR: Zip: Failed to add " + gone.string() + " to zip file: " + way.reason)) << Joined(log);
            EXPECT_EQ(Count(log, "ERROR: "), 1) << Joined(log);
            ++outcomes["left out"];
        }
        SCOPED_TRACE(way.mode);
        EXPECT_LT(moment, 80) << "the picture was looked at more often than thought";
        // Some moments fall before the save made the file, some after Zip All had read it, some between.
        EXPECT_GT(outcomes["in the archive"], 0);
        EXPECT_GE(outcomes["left out"], way.mode == std::string("removed") ? 3 : 1) << "too few moments fell in Zip All";
        if (way.mode == std::string("unreadable")) {
            EXPECT_GT(outcomes["the write failed and named it"], 0);
        }
    }
}

TEST_F(RunProblems, ASaveThatFailsOnAFullDiskIsKeptFromTheArchiveAndTheRunFails)
{
    fs::path zip = Root() / "all.zip";
    fs::path stack = Stack("<stack><action type=\"builtin__savefile\"><destfolder>" + m_outputs.string()
        + "</destfolder><filenametemplate>%o</filenametemplate><destfiletype>5</destfiletype></action>"
          "<action type=\"builtin_zipall\"><zippath>" + zip.string() + "</zippath></action></stack>");
    std::vector<std::string> arguments { "-s", stack.string(), "-f" };
    for (const char* name : { "a", "big", "c", "bigger", "e" }) {
        // As bitmaps, 1 kB each and 225 kB for the big ones.
        const bool big = std::string(name).rfind("big", 0) == 0;
        WriteImage(m_photos / (std::string(name) + ".png"), big ? 250 : 20, big ? 300 : 20, IMAGE_FORMAT_PNG);
        arguments.push_back((m_photos / (std::string(name) + ".png")).string());
    }
    ProgramResult run = Vornalt(arguments, { m_outputs, 128 * 1024 });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    EXPECT_NE(run.standardError.find("vornalt: 2 of 5 files failed (first big.png: Save File: "), std::string::npos) << run.standardError;
    const std::vector<std::string> log = Log();
    for (const std::string big : { "big", "bigger" })
        EXPECT_EQ(Count(log, "ERROR: CLI: Save File failed on " + big + ".png: " + N(ErrorCodeText(RESULT_FILE_SAVE_FAILED))
                      + " (10): cannot write " + (m_outputs / (big + ".bmp")).string() + ": "), 1) << Joined(log);
    EXPECT_TRUE(Has(log, "Vornalt Log Closed")) << Joined(log);
    EXPECT_EQ(SortedLines(CommandOutput("unzip -Z1 '" + zip.string() + "'")),
        (std::vector<std::string> { "a.bmp", "c.bmp", "e.bmp" }));
}

// SIGTERM or SIGINT in the middle of a run ends it as a cancel does: the picture being worked
// on is not finished, every picture logged as finished has its whole new file, no temporary file
// stays, nothing else is delivered, the log and standard error say so, and the exit is 128 plus
// the signal.
TEST_F(RunProblems, ASignalEndsTheRunAsACancelDoes)
{
    // Many names for one big picture, so that the run is far from its end when the signal comes.
    WriteImage(m_photos / "big.jpg", 2400, 1800, IMAGE_FORMAT_JPEG);
    std::vector<std::string> inputs;
    for (int i = 0; i < 80; ++i) {
        const fs::path name = m_photos / ("p" + std::to_string(100 + i) + ".jpg");
        fs::create_hard_link(m_photos / "big.jpg", name);
        inputs.push_back(name.string());
    }
    const fs::path zip = Root() / "all.zip";
    fs::path stack = Stack("<stack><action type=\"builtin__resizeimage\"><width>1200</width></action>" + SaveAction()
        + "<action type=\"builtin_zipall\"><zippath>" + zip.string() + "</zippath></action></stack>");
    for (int signal : { SIGTERM, SIGINT }) {
        const std::string name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
        SCOPED_TRACE(name);
        fs::remove(m_log);
        fs::remove_all(m_outputs);
        fs::create_directories(m_outputs);
        std::vector<std::string> arguments { "-s", stack.string(), "-f" };
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        const int pid = StartProgram(m_program, arguments, Root());
        ASSERT_GT(pid, 0);
        // Once two pictures are logged as finished.
        while (fs::exists(m_log) ? Count(Log(), "MESSAGE: Finish: ") < 2 : true)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(::kill(pid, signal), 0);
        ProgramResult run = WaitForProgram(pid, Root());
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.exitCode, 128 + signal);
        const std::vector<std::string> log = Log();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "Vornalt Log Closed") << Joined(log);
        EXPECT_TRUE(Has(log, "ERROR: CLI: Interrupted by " + name + ": the run ends after the saves under way"))
            << Joined(log);
        // The delivery's line, written when it ended without running, is followed by what became of it.
        const std::vector<std::string> notRun { "MESSAGE: Performing Post-Process Action Zip",
            "ERROR: CLI: Zip was not run: the run was interrupted", "MESSAGE: Error Post Processing" };
        EXPECT_NE(std::search(log.begin(), log.end(), notRun.begin(), notRun.end()), log.end()) << Joined(log);
        EXPECT_FALSE(fs::exists(zip));
        std::vector<std::string> finished;
        for (const std::string& line : log)
            if (line.rfind("MESSAGE: Finish: ", 0) == 0)
                finished.push_back(line.substr(17));
        const long started = Count(log, "MESSAGE: Start: ");
        ASSERT_LT(started, 80) << "the run ended before the signal came";
        // Only the picture being worked on when the signal came may be left unfinished, and says so.
        EXPECT_GE(long(finished.size()) + 1, started) << Joined(log);
        EXPECT_EQ(Count(log, "ERROR: CLI: p"), started - long(finished.size())) << Joined(log);
        EXPECT_EQ(Count(log, "ERROR: "), 2 + started - long(finished.size())) << Joined(log);
        const std::string said = "vornalt: interrupted by " + name + " after " + std::to_string(finished.size())
            + " of 80 files; see ";
        EXPECT_EQ(run.standardError.rfind(said, 0), 0u) << run.standardError;
        std::sort(finished.begin(), finished.end());
        EXPECT_EQ(Outputs(), finished) << "no picture more, none less, and no temporary file";
        for (const std::string& output : finished)
            EXPECT_EQ(ImageSize(m_outputs / output), (std::pair<long, long> { 1200, 900 })) << output;
    }
}

// Preloaded into the program: the HOLD_AT-th write of a log line holding HOLD_LINE (the runner's
// thread, once the worker's step before it has been answered and before the next step asks) waits
// until a rename has put HOLD_PLACED's file in place, when that is set, then raises HOLD_SIGNAL
// and makes the file HOLD_MARK. The rename into FAIL_RENAME fails with EIO once the signal came,
// as a disk gone bad under a commit still under way at the stop. Tests only.
constexpr char kSignalAtLineShim[] = R"(#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
static pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t placedChanged = PTHREAD_COND_INITIALIZER;
static int placed;
static int signalled;
static long lines;
static const char* nameOf(const char* path) { const char* slash = strrchr(path, '/'); return slash ? slash + 1 : path; }
int rename(const char* from, const char* to) {
    int (*real)(const char*, const char*) = dlsym(RTLD_NEXT, "rename");
    const char* failing = getenv("FAIL_RENAME");
    if (failing && strcmp(to, failing) == 0) {
        struct timespec limit;
        clock_gettime(CLOCK_REALTIME, &limit);
        limit.tv_sec += 60;
        pthread_mutex_lock(&mutex);
        while (!signalled && pthread_cond_timedwait(&placedChanged, &mutex, &limit) == 0) { }
        pthread_mutex_unlock(&mutex);
        errno = EIO;
        return -1;
    }
    int result = real(from, to);
    const char* held = getenv("HOLD_PLACED");
    if (result == 0 && held && strcmp(nameOf(to), nameOf(held)) == 0) {
        pthread_mutex_lock(&mutex);
        placed = 1;
        pthread_cond_broadcast(&placedChanged);
        pthread_mutex_unlock(&mutex);
    }
    return result;
}
ssize_t write(int fd, const void* bytes, size_t count) {
    ssize_t (*real)(int, const void*, size_t) = dlsym(RTLD_NEXT, "write");
    const char* line = getenv("HOLD_LINE");
    if (line && memmem(bytes, count, line, strlen(line))
        && __atomic_add_fetch(&lines, 1, __ATOMIC_SEQ_CST) == atol(getenv("HOLD_AT"))) {
        int ready = 1;
        if (getenv("HOLD_PLACED")) {
            /* A bound for a save that never arrives: the test then fails on the missing mark. */
            struct timespec limit;
            clock_gettime(CLOCK_REALTIME, &limit);
            limit.tv_sec += 60;
            pthread_mutex_lock(&mutex);
            while (!placed && pthread_cond_timedwait(&placedChanged, &mutex, &limit) == 0) { }
            ready = placed;
            pthread_mutex_unlock(&mutex);
        }
        if (ready) {
            raise(atoi(getenv("HOLD_SIGNAL")));
            pthread_mutex_lock(&mutex);
            signalled = 1;
            pthread_cond_broadcast(&placedChanged);
            pthread_mutex_unlock(&mutex);
            int mark = open(getenv("HOLD_MARK"), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (mark >= 0) close(mark);
        }
    }
    return real(fd, bytes, count);
}
)";

// A signal that comes once a picture's file is in place, before the run asks whether to go on,
// ends the run after that picture and starts none of its later actions: the picture is finished
// (logged so and counted) where that save was its last, and not where a save of it is left, which
// does not run: then the log and standard error name the file it has and the save it lacks. One
// that comes before its first save ends it unfinished, with no file, and so does one whose only
// file's commit fails after it: that failure is told with the write's own code before the picture's
// line. Whenever it comes, the pictures logged as finished are the ones with every file whole, and
// standard error counts them.
TEST_F(RunProblems, APictureIsFinishedAtASignalOnlyWhereEverySaveOfItIsDone)
{
    const fs::path shim = testmain::BuildShim(Root().string(), "signal_at_line", kSignalAtLineShim);
    ASSERT_FALSE(shim.empty());
    WriteImage(m_photos / "one.jpg", 320, 240, IMAGE_FORMAT_JPEG);
    std::vector<std::string> pictures;
    for (int i = 0; i < 4; ++i) {
        const fs::path name = m_photos / ("p" + std::to_string(100 + i) + ".jpg");
        fs::create_hard_link(m_photos / "one.jpg", name);
        pictures.push_back(name.string());
    }
    const fs::path zip = Root() / "all.zip";
    const fs::path second = Root() / "out2";
    const std::string resize = "<action type=\"builtin__resizeimage\"><width>160</width></action>";
    const std::string zipAll = "<action type=\"builtin_zipall\"><zippath>" + zip.string() + "</zippath></action>";
    const std::string saveIntoSecond = "<action type=\"builtin__savefile\"><destfolder>" + second.string()
        + "</destfolder><filenametemplate>%o</filenametemplate><destfiletype>2</destfiletype></action>";
    const std::string savedFirst = (m_outputs / "p101.jpg").string() + " was saved";
    const std::string secondNotRun = ", Save File into " + second.string() + " was not run";
    struct Case {
        const char* name;
        std::string stack;
        const char* line; // the step of p101 whose log line the signal follows
        int at; // that line's count in the log, p100's lines before it included
        bool fileInPlace;
        std::vector<std::string> finished;
        std::string unfinished; // what the line on p101 says after "the run was interrupted"
        std::vector<std::string> outputs;
        std::vector<std::string> secondOutputs;
        std::pair<long, long> size;
        bool firstFails = false; // the rename of p101's first file fails once the signal came
    };
    const Case cases[] = {
        { "Save, Save: p101's first file in place", SaveAction() + saveIntoSecond,
            "MESSAGE: Performing In-Process Action: Save File", 3, true, { "p100.jpg" }, savedFirst + secondNotRun,
            { "p100.jpg", "p101.jpg" }, { "p100.jpg" }, { 320, 240 } },
        { "Save, Resize, Save: p101's first file in place, its resize not run",
            SaveAction() + resize + saveIntoSecond, "MESSAGE: Performing In-Process Action: Save File", 3, true,
            { "p100.jpg" }, savedFirst + secondNotRun, { "p100.jpg", "p101.jpg" }, { "p100.jpg" }, { 320, 240 } },
        { "Save, Resize, Save: p101 resized after its first save", SaveAction() + resize + saveIntoSecond,
            "MESSAGE: Performing In-Process Action: Resize", 2, true, { "p100.jpg" }, savedFirst + secondNotRun,
            { "p100.jpg", "p101.jpg" }, { "p100.jpg" }, { 320, 240 } },
        { "Resize, Save, Zip All, Resize, Save: p101's first file in place",
            resize + SaveAction() + zipAll + resize + saveIntoSecond, "MESSAGE: Performing In-Process Action: Save File", 3,
            true, { "p100.jpg" }, savedFirst + secondNotRun, { "p100.jpg", "p101.jpg" }, { "p100.jpg" }, { 160, 120 } },
        { "Save, Resize, Save: p101's first file fails after the signal", SaveAction() + resize + saveIntoSecond,
            "MESSAGE: Performing In-Process Action: Resize", 2, false, { "p100.jpg" }, "", { "p100.jpg" }, { "p100.jpg" },
            { 320, 240 }, true },
        { "Save into its folder spelled with '\\', Resize, Save: p101's first file fails after the signal",
            "<action type=\"builtin__savefile\"><destfolder>" + m_outputs.string()
                + "\\</destfolder><filenametemplate>%o</filenametemplate><destfiletype>2</destfiletype></action>"
                + resize + saveIntoSecond,
            "MESSAGE: Performing In-Process Action: Resize", 2, false, { "p100.jpg" }, "", { "p100.jpg" }, { "p100.jpg" },
            { 320, 240 }, true },
        { "Resize, Save, Zip All, Resize, Save: p101 resized, not saved yet",
            resize + SaveAction() + zipAll + resize + saveIntoSecond, "MESSAGE: Performing In-Process Action: Resize", 3,
            false, { "p100.jpg" }, "", { "p100.jpg" }, { "p100.jpg" }, { 160, 120 } },
        { "Resize, Save, Zip All: p101's only file in place", resize + SaveAction() + zipAll,
            "MESSAGE: Performing In-Process Action: Save File", 2, true, { "p100.jpg", "p101.jpg" }, "",
            { "p100.jpg", "p101.jpg" }, {}, { 160, 120 } },
    };
    for (const Case& c : cases)
        for (int signal : { SIGTERM, SIGINT }) {
            const std::string name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
            SCOPED_TRACE(std::string(c.name) + ", " + name);
            fs::remove(m_log);
            fs::remove(zip);
            for (const fs::path& folder : { m_outputs, second }) {
                fs::remove_all(folder);
                fs::create_directories(folder);
            }
            std::vector<std::string> arguments { "-s", Stack("<stack>" + c.stack + "</stack>").string(), "-f" };
            arguments.insert(arguments.end(), pictures.begin(), pictures.end());
            const fs::path mark = Root() / "signalled";
            fs::remove(mark);
            ProgramResult run;
            {
                PreloadedShim preload(shim);
                ChildVariable line("HOLD_LINE", c.line);
                ChildVariable at("HOLD_AT", std::to_string(c.at));
                std::optional<ChildVariable> placed;
                if (c.fileInPlace)
                    placed.emplace("HOLD_PLACED", (m_outputs / "p101.jpg").string());
                ChildVariable raised("HOLD_SIGNAL", std::to_string(signal));
                ChildVariable marker("HOLD_MARK", mark.string());
                std::optional<ChildVariable> failing;
                if (c.firstFails)
                    failing.emplace("FAIL_RENAME", (m_outputs / "p101.jpg").string());
                run = Vornalt(arguments);
            }
            ASSERT_FALSE(run.timedOut);
            ASSERT_TRUE(fs::exists(mark)) << "the signal did not come at the moment held";
            EXPECT_EQ(run.signal, 0);
            EXPECT_EQ(run.exitCode, 128 + signal) << run.standardError;
            const std::vector<std::string> log = Log();
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back(), "Vornalt Log Closed") << Joined(log);
            EXPECT_TRUE(Has(log, "ERROR: CLI: Interrupted by " + name + ": the run ends after the saves under way"))
                << Joined(log);
            std::vector<std::string> finished;
            for (const std::string& entry : log)
                if (entry.rfind("MESSAGE: Finish: ", 0) == 0)
                    finished.push_back(entry.substr(17));
            EXPECT_EQ(finished, c.finished) << Joined(log);
            EXPECT_EQ(Count(log, "MESSAGE: Start: "), 2) << Joined(log);
            const bool p101Finished = c.finished.size() == 2;
            const std::string unfinished = "ERROR: CLI: p101.jpg was not finished: the run was interrupted"
                + (c.unfinished.empty() ? "" : "; " + c.unfinished);
            EXPECT_EQ(Has(log, unfinished), !p101Finished) << Joined(log);
            EXPECT_EQ(Count(log, "ERROR: CLI: p"), p101Finished ? 0 : 1) << Joined(log);
            const std::string failed = "ERROR: CLI: Save File failed on p101.jpg: " + N(ErrorCodeText(RESULT_FILE_SAVE_FAILED))
                + " (10): cannot write " + (m_outputs / "p101.jpg").string() + ": Input/output error.";
            EXPECT_EQ(Has(log, failed), c.firstFails) << Joined(log);
            EXPECT_EQ(Count(log, "ERROR: CLI: Save File failed on "), c.firstFails ? 1 : 0) << Joined(log);
            if (c.firstFails) {
                EXPECT_LT(std::find(log.begin(), log.end(), failed) - log.begin(),
                    std::find(log.begin(), log.end(), unfinished) - log.begin()) << Joined(log);
            }
            EXPECT_EQ(Has(log, "ERROR: CLI: Zip was not run: the run was interrupted"),
                c.stack.find("builtin_zipall") != std::string::npos)
                << Joined(log);
            EXPECT_FALSE(fs::exists(zip));
            const std::string said = "vornalt: interrupted by " + name + " after " + std::to_string(c.finished.size())
                + " of 4 files" + (c.unfinished.empty() ? "" : "; p101.jpg was not finished: " + c.unfinished)
                + "; see " + m_log.string() + "\n";
            EXPECT_EQ(run.standardError, said);
            EXPECT_EQ(Outputs(), c.outputs) << "the files of the saves done, no other, and no temporary file";
            for (const std::string& output : c.outputs)
                EXPECT_EQ(ImageSize(m_outputs / output), c.size) << output;
            std::vector<std::string> secondOutputs;
            for (const auto& entry : fs::directory_iterator(second))
                secondOutputs.push_back(entry.path().filename().string());
            EXPECT_EQ(secondOutputs, c.secondOutputs) << "an action started after the signal";
        }
}

// A stack whose only action is Zip All stops at a signal too, while it packs: the archive of an
// earlier run stays as it was and no temporary file is left beside it. (The pictures are only
// collected, never read, so large files of noise stand in for them and make the packing long.)
TEST_F(RunProblems, ASignalStopsARunWhoseOnlyActionIsZipAll)
{
    std::string noise(8 << 20, '\0');
    unsigned state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = char(state >> 23);
    }
    WriteFile(m_photos / "noise.jpg", noise);
    std::vector<std::string> arguments;
    for (int i = 0; i < 60; ++i) {
        const fs::path name = m_photos / ("n" + std::to_string(100 + i) + ".jpg");
        fs::create_hard_link(m_photos / "noise.jpg", name);
        arguments.push_back(name.string());
    }
    const fs::path zip = Root() / "all.zip";
    WriteFile(zip, "the archive of an earlier run");
    fs::path stack = Stack("<stack><action type=\"builtin_zipall\"><zippath>" + zip.string() + "</zippath></action></stack>");
    arguments.insert(arguments.begin(), { "-s", stack.string(), "-f" });
    const int pid = StartProgram(m_program, arguments, Root());
    ASSERT_GT(pid, 0);
    const std::string packing = "MESSAGE: Zip: Zipping all in-process action output files";
    while (!fs::exists(m_log) || !Has(Log(), packing))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ProgramResult run = WaitForProgram(pid, Root());
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.standardError;
    // Compared by its size first: a replaced archive is far too large to be printed.
    EXPECT_EQ(fs::file_size(zip), std::string("the archive of an earlier run").size());
    EXPECT_TRUE(ReadFile(zip) == "the archive of an earlier run");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(Root()))
        if (entry.is_regular_file())
            left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string> { "all.zip", "my.stack" })) << "no temporary archive is left";
    const std::vector<std::string> log = Log();
    EXPECT_TRUE(Has(log, "ERROR: CLI: Interrupted by SIGTERM: the run ends after the saves under way")) << Joined(log);
    EXPECT_TRUE(Has(log, "ERROR: Zip: Stopped before it was written; " + zip.string() + " is left as it was")) << Joined(log);
    EXPECT_EQ(log.back(), "Vornalt Log Closed") << Joined(log);
}

// A picture or a folder under "-d" that cannot be read is a failure with its reason, not a file
// that is no picture: the picture fails as under "-f", the folder is refused, the run exits 1.
TEST_F(RunProblems, InputsThatCannotBeReadFailTheRunWithTheirReason)
{
    WriteImage(m_photos / "locked.jpg", 16, 12, IMAGE_FORMAT_JPEG);
    fs::create_directories(m_photos / "closed");
    WriteImage(m_photos / "closed" / "c.jpg", 16, 12, IMAGE_FORMAT_JPEG);
    fs::permissions(m_photos / "locked.jpg", fs::perms::none);
    fs::permissions(m_photos / "closed", fs::perms::none);
    fs::path stack = Stack("<stack>" + SaveAction() + "</stack>");
    ProgramSetting heed;
    heed.heedPermissions = true;
    ProgramResult run = Vornalt({ "-s", stack.string(), "-d", m_photos.string() }, heed);
    const std::vector<std::string> log = Log();
    fs::remove(m_log);
    ProgramResult given = Vornalt({ "-s", stack.string(), "-f", (m_photos / "locked.jpg").string() }, heed);
    fs::permissions(m_photos / "closed", fs::perms::owner_all);
    if (run.exitCode == kNoPermissionChecks)
        GTEST_SKIP() << "root here cannot give up its power over file permissions";
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    EXPECT_NE(run.standardError.find("vornalt: 1 of 3 files failed (first locked.jpg: Save File: "), std::string::npos)
        << run.standardError;
    EXPECT_NE(run.standardError.find(": Permission denied); 1 input refused; see "), std::string::npos)
        << run.standardError;
    const std::string refused = "vornalt: input refused: " + (m_photos / "closed").string() + ": it cannot be read: ";
    EXPECT_NE(run.standardError.find(refused), std::string::npos) << run.standardError;
    EXPECT_EQ(given.exitCode, 1) << given.standardError;
    EXPECT_NE(given.standardError.find("vornalt: 1 of 1 files failed (first locked.jpg: "), std::string::npos) << given.standardError;
    EXPECT_EQ(Count(log, "ERROR: CLI: Skipped "), 0) << Joined(log);
    EXPECT_EQ(Count(log, "ERROR: CLI: Input refused: " + (m_photos / "closed").string() + ": it cannot be read: "), 1)
        << Joined(log);
    const std::string cannotOpen = "cannot open " + (m_photos / "locked.jpg").string() + ": Permission denied";
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                  [&](const std::string& line) { return line.find(cannotOpen) != std::string::npos; }),
        1) << Joined(log);
    EXPECT_EQ(Outputs(), (std::vector<std::string> { "a.jpg", "b.jpg" }));
}

// A picture whose name is not UTF-8 (Latin-1 here, from an older system) is found, opened and
// saved under its own bytes, given by folder or by name; the log shows such bytes as "\xNN".
TEST_F(RunProblems, PicturesWhoseNamesAreNotUtf8AreRunAndLoggedReadably)
{
    fs::create_directories(m_photos / "old");
    const std::string name = "caf\xE9 \xE0 Paris.jpg";
    WriteImage(m_photos / "old" / name, 16, 12, IMAGE_FORMAT_JPEG);
    fs::path stack = Stack("<stack>" + SaveAction() + "</stack>");
    for (const std::vector<std::string>& inputs :
        { std::vector<std::string> { "-d", (m_photos / "old").string() }, { "-f", (m_photos / "old" / name).string() } }) {
        SCOPED_TRACE(inputs[0]);
        fs::remove(m_log);
        fs::remove_all(m_outputs);
        fs::create_directories(m_outputs);
        std::vector<std::string> arguments { "-s", stack.string() };
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        ProgramResult run = Vornalt(arguments);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_EQ(Outputs(), (std::vector<std::string> { name }));
        EXPECT_EQ(ImageSize(m_outputs / name), (std::pair<long, long> { 16, 12 }));
        const std::vector<std::string> log = Log();
        EXPECT_TRUE(Has(log, "MESSAGE: Start: caf\\xE9 \\xE0 Paris.jpg")) << Joined(log);
        EXPECT_TRUE(Has(log, "MESSAGE: Finish: caf\\xE9 \\xE0 Paris.jpg")) << Joined(log);
    }
}

// A Zip All killed while it writes leaves its temporary archive beside the target; the next Zip All
// to that target removes it before it writes, and nothing no run of the program made: not a file
// one letter away from that name, not another target's, not a link or a folder, not a file of the
// form without the program's mark (the user's archive kept under it, an empty one, another
// program's still being written, which it then puts in place), not the file of a second run
// writing the same archive at that moment.
TEST_F(RunProblems, TheNextZipAllToATargetRemovesTheTemporaryArchiveAKilledOneLeft)
{
    std::string noise(8 << 20, '\0');
    unsigned state = 777;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = char(state >> 23);
    }
    WriteFile(m_photos / "noise.jpg", noise);
    std::vector<std::string> arguments;
    for (int i = 0; i < 30; ++i) {
        const fs::path name = m_photos / ("n" + std::to_string(100 + i) + ".jpg");
        fs::create_hard_link(m_photos / "noise.jpg", name);
        arguments.push_back(name.string());
    }
    const fs::path zip = Root() / "all.zip";
    fs::path stack = Stack("<stack><action type=\"builtin_zipall\"><zippath>" + zip.string() + "</zippath></action></stack>");
    arguments.insert(arguments.begin(), { "-s", stack.string(), "-f" });
    // The files beside the target named as temporary archives are.
    auto temporaries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Root())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(".all.zip.", 0) == 0 && name.ends_with(".tmp") && !entry.is_symlink() && entry.is_regular_file())
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const int pid = StartProgram(m_program, arguments, Root());
    ASSERT_GT(pid, 0);
    while (temporaries().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ProgramResult killed = WaitForProgram(pid, Root());
    ASSERT_EQ(killed.signal, SIGKILL);
    const std::vector<std::string> left = temporaries();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".all.zip.vornalt-", 0), 0u) << left[0];

    // Near-misses of the name, and files of the form no run of the program made (their text, or
    // an archive's first bytes).
    const std::string archive = std::string("PK\3\4", 4) + "the user's own archive";
    const std::map<std::string, std::string> kept = { { ".all.zip.ABCD1234.tmp", "mine" }, { ".all.zip.abcd123.tmp", "mine" },
        { ".all.zip.abcd1234.tmp.keep", "mine" }, { "all.zip.abcd1234.tmp", "mine" }, { ".other.zip.abcd1234.tmp", "mine" },
        { ".all.zip.abcd12345.tmp", "mine" }, { "..all.zip.abcd1234.tmp", "mine" }, { ".all.zip.notes123.tmp", "mine" },
        { ".all.zip.vornalt-abcd123.tmp", archive }, { ".other.zip.vornalt-abcd1234.tmp", archive },
        { ".all.zip.abcd1234.tmp", archive }, { ".all.zip.0empty00.tmp", "" } };
    for (const auto& [name, text] : kept)
        WriteFile(Root() / name, text);
    WriteFile(Root() / "elsewhere", "mine too");
    fs::create_symlink(Root() / "elsewhere", Root() / ".all.zip.link0000.tmp");
    fs::create_directory(Root() / ".all.zip.fold0000.tmp");
    // Another program writing the same archive right now, under a name of the form and without a
    // lock on it.
    const fs::path theirs = Root() / ".all.zip.w0rk1ng0.tmp";
    const int theirFile = ::open(theirs.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(theirFile, 0);
    ASSERT_EQ(::write(theirFile, archive.data(), archive.size()), ssize_t(archive.size()));
    // A second run writing the same archive at the same time (its own sweep comes first): its file
    // is locked, and stays.
    const std::vector<std::string> before = temporaries();
    const int second = StartProgram(m_program, arguments, Root());
    ASSERT_GT(second, 0);
    std::vector<std::string> secondsFile;
    while (secondsFile.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        for (const std::string& name : temporaries())
            if (!std::binary_search(before.begin(), before.end(), name))
                secondsFile.push_back(name);
    }
    ASSERT_EQ(secondsFile.size(), 1u);

    const std::string removed = "MESSAGE: Removed 1 temporary file an earlier run left in " + Root().string();
    ProgramResult run = Vornalt({ "-s", stack.string(), "-f", (m_photos / "a.jpg").string() });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(Count(Log(), removed), 1) << Joined(Log());
    EXPECT_FALSE(fs::exists(Root() / left[0]));
    for (const auto& [name, text] : kept) {
        EXPECT_TRUE(fs::exists(Root() / name)) << name;
        EXPECT_EQ(ReadFile(Root() / name), text) << name;
    }
    EXPECT_TRUE(fs::is_symlink(Root() / ".all.zip.link0000.tmp"));
    EXPECT_EQ(ReadFile(Root() / "elsewhere"), "mine too");
    EXPECT_TRUE(fs::is_directory(Root() / ".all.zip.fold0000.tmp"));
    EXPECT_TRUE(fs::exists(Root() / secondsFile[0])) << secondsFile[0];
    EXPECT_GT(fs::file_size(zip), 0u);

    // The second run puts its whole archive in place; the other program then puts its own.
    ProgramResult secondRun = WaitForProgram(second, Root());
    ASSERT_FALSE(secondRun.timedOut);
    EXPECT_EQ(secondRun.exitCode, 0) << secondRun.standardError;
    EXPECT_FALSE(fs::exists(Root() / secondsFile[0])) << secondsFile[0];
    EXPECT_EQ(Count(Log(), "MESSAGE: Removed "), 1) << Joined(Log());
    ::close(theirFile);
    EXPECT_EQ(::rename(theirs.c_str(), zip.c_str()), 0) << std::strerror(errno);
    EXPECT_TRUE(ReadFile(zip) == archive) << "the other program's archive is not in place";
}

// Where the file system keeps owners, a leftover of another user is not this run's to remove,
// before Zip All writes its archive or Save File its pictures. A mount that keeps none gives every
// file the owner it names, so there the owner says nothing and a killed run's leftover is removed:
// one told by its type (a shim the program starts with shows the folder as vfat), and one known
// only by the owner a file made there gets (the shim shows every file of the folder as the
// leftover owner's, as a FUSE mount does).
TEST_F(RunProblems, ALeftoverOfAnotherOwnerIsSweptOnlyWhereEveryFileHasOneOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file another owner";
    const fs::path shim = testmain::BuildShim(Root().string(), "one_owner", R"(#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>
static void mounted(int fd, unsigned* owner, unsigned mode) {
    const char* folder = getenv("ONE_OWNER_FOLDER");
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (!folder || n <= 0 || !S_ISREG(mode)) return;
    path[n] = 0;
    size_t length = strlen(folder);
    if (strncmp(path, folder, length) == 0 && path[length] == '/' && !strchr(path + length + 1, '/')) *owner = 4321;
}
int fstat(int fd, struct stat* s) { int (*real)(int, struct stat*) = dlsym(RTLD_NEXT, "fstat"); int r = real(fd, s); if (r == 0) mounted(fd, &s->st_uid, s->st_mode); return r; }
int fstat64(int fd, struct stat64* s) { int (*real)(int, struct stat64*) = dlsym(RTLD_NEXT, "fstat64"); int r = real(fd, s); if (r == 0) mounted(fd, &s->st_uid, s->st_mode); return r; }
static int typed(int fd, void* info) { long r = syscall(SYS_fstatfs, fd, info);
    if (r == 0 && getenv("SHOW_VFAT")) ((struct statfs*)info)->f_type = 0x4d44; return (int)r; }
int fstatfs(int fd, struct statfs* info) { return typed(fd, info); }
int fstatfs64(int fd, struct statfs64* info) { return typed(fd, info); }
)");
    ASSERT_FALSE(shim.empty());
    const fs::path zip = Root() / "all.zip";
    struct Case {
        const char* what;
        fs::path folder;
        std::string leftover;
        std::string stack;
        std::string removed; // the log's line, up to the folder
    } cases[] = {
        { "Zip All", Root(), ".all.zip.vornalt-k1ll3d00.tmp",
            "<stack><action type=\"builtin_zipall\"><zippath>" + zip.string() + "</zippath></action></stack>",
            "MESSAGE: Removed 1 temporary file an earlier run left in " },
        { "Save File", m_outputs, ".a.jpg.vornalt-k1ll3d00.tmp", "<stack>" + SaveAction() + "</stack>",
            "MESSAGE: Removed 1 temporary file an earlier run left in " },
    };
    enum class Mount { KeepsOwners, TypeWithoutOwners, OneOwner };
    for (const Case& c : cases) {
        for (const Mount mount : { Mount::KeepsOwners, Mount::TypeWithoutOwners, Mount::OneOwner }) {
            const char* const shownAs[] = { "owners kept", "vfat by its type", "one owner for all" };
            SCOPED_TRACE(std::string(c.what) + ", " + shownAs[int(mount)]);
            fs::create_directories(c.folder);
            const fs::path leftover = c.folder / c.leftover;
            WriteFile(leftover, std::string("PK\3\4cut short", 13));
            ASSERT_EQ(::chown(leftover.c_str(), 4321, 4321), 0);
            const fs::path stack = Stack(c.stack);
            // (Save File names its folder with a closing slash.)
            const std::string removed = c.removed + c.folder.string();
            const long before = Count(Log(), removed);
            ProgramResult run;
            {
                std::optional<PreloadedShim> preload;
                std::optional<ChildVariable> shown;
                if (mount != Mount::KeepsOwners)
                    preload.emplace(shim);
                if (mount == Mount::TypeWithoutOwners)
                    shown.emplace("SHOW_VFAT", "1");
                if (mount == Mount::OneOwner)
                    shown.emplace("ONE_OWNER_FOLDER", c.folder.string());
                run = Vornalt({ "-s", stack.string(), "-f", (m_photos / "a.jpg").string() });
            }
            ASSERT_FALSE(run.timedOut);
            EXPECT_EQ(run.exitCode, 0) << run.standardError;
            const bool swept = mount != Mount::KeepsOwners;
            EXPECT_EQ(fs::exists(leftover), !swept);
            EXPECT_EQ(Count(Log(), removed) - before, swept ? 1 : 0) << Joined(Log());
            // The look at a new file's owner leaves nothing behind.
            for (const auto& entry : fs::directory_iterator(c.folder))
                EXPECT_TRUE(!entry.path().filename().string().ends_with(".tmp") || entry.path() == leftover) << entry.path();
            fs::remove(leftover);
        }
    }
}

// The temporary file a killed run left beside its outputs (here a process that made one, wrote
// half a picture and was killed) is removed by the next run that saves into that folder; files of
// the form no run of the program made (another program's, the user's, whatever their stem and
// content) stay.
TEST_F(RunProblems, ALaterRunRemovesTheTemporaryFilesAKilledRunLeft)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto writer = FileAtomicWriter::Create((m_outputs / "a.jpg").string());
        if (writer && writer->Write("half a picture", 14))
            ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const std::vector<std::string> left = Outputs();
    ASSERT_EQ(left.size(), 1u);
    const std::vector<std::string> kept = { ".a.jpg.notes.tmp", ".a.jpg.abcd1234.tmp", ".b.jpg.0empty00.tmp",
        ".a.jpg.vornalt-abcd123.tmp" };
    for (const std::string& name : kept)
        WriteFile(m_outputs / name, name == ".b.jpg.0empty00.tmp" ? "" : ReadFile(m_photos / "a.jpg"));
    fs::path stack = Stack("<stack>" + SaveAction() + "</stack>");
    ProgramResult run = Vornalt({ "-s", stack.string(), "-f", (m_photos / "a.jpg").string() });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    std::vector<std::string> expected = kept;
    expected.push_back("a.jpg");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Outputs(), expected);
    EXPECT_TRUE(Has(Log(), "MESSAGE: Removed 1 temporary file an earlier run left in " + m_outputs.string() + "/"))
        << Joined(Log());
}

// An old output marked read-only is not replaced: the save fails and says why, the file stays.
TEST_F(RunProblems, AReadOnlyOldOutputIsKeptAndTheSaveSaysWhy)
{
    WriteFile(m_outputs / "a.jpg", "old");
    fs::permissions(m_outputs / "a.jpg", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::path stack = Stack("<stack>" + SaveAction() + "</stack>");
    ProgramResult run = Vornalt({ "-s", stack.string(), "-f", (m_photos / "a.jpg").string(), (m_photos / "b.png").string() });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    EXPECT_NE(run.standardError.find("vornalt: 1 of 2 files failed (first a.jpg: Save File: " + N(ErrorCodeText(RESULT_FILE_SAVE_FAILED))
                  + ": cannot replace " + (m_outputs / "a.jpg").string() + ": it is read-only); see "),
        std::string::npos) << run.standardError;
    EXPECT_EQ(ReadFile(m_outputs / "a.jpg"), "old");
    const std::vector<std::string> log = Log();
    EXPECT_EQ(Count(log, "ERROR: Failed to save image " + (m_outputs / "a.jpg").string() + ": -4 (cannot replace "
                  + (m_outputs / "a.jpg").string() + ": it is read-only)"), 1) << Joined(log);
    EXPECT_EQ(ImageSize(m_outputs / "b.jpg"), (std::pair<long, long> { 80, 60 }));
}


// An old output that is a link leading to no file: where the folder it leads into is there, the
// picture is saved there and the link stands; where it is not, the link is replaced by the picture.
// Neither fails the save.
TEST_F(RunProblems, AnOutputThatIsADanglingLinkIsSavedWhereverItsFolderAllows)
{
    struct Case {
        const char* name;
        const char* folder; // where the link leads, beside the outputs folder
        bool folderThere;
    };
    const Case cases[] = {
        { "into a folder that is there", "elsewhere", true },
        { "into a folder that is not there", "nowhere", false },
    };
    const fs::path output = m_outputs / "a.jpg";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        fs::remove(output);
        if (c.folderThere)
            fs::create_directories(Root() / c.folder);
        fs::create_symlink(fs::path("..") / c.folder / "a.jpg", output);
        ProgramResult run = Vornalt({ "-s", Stack("<stack>" + SaveAction() + "</stack>").string(), "-f", (m_photos / "a.jpg").string() });
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_EQ(run.standardError, "vornalt: 1 file processed; log in " + m_log.string() + "\n");
        EXPECT_EQ(fs::is_symlink(output), c.folderThere);
        EXPECT_EQ(ImageSize(output), (std::pair<long, long> { 160, 120 }));
        EXPECT_EQ(fs::exists(Root() / c.folder), c.folderThere);
    }

    // Into a folder that is there and takes no file (/proc, as a folder of another user's would for
    // anyone but root): the link is kept and the save fails, naming where the link leads.
    fs::remove(m_log);
    fs::remove(output);
    fs::create_symlink("/proc/a.jpg", output);
    ProgramResult run = Vornalt({ "-s", Stack("<stack>" + SaveAction() + "</stack>").string(), "-f", (m_photos / "a.jpg").string() });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    EXPECT_NE(run.standardError.find("/proc/a.jpg"), std::string::npos) << run.standardError;
    EXPECT_EQ(run.standardError.find("beside " + output.string() + ":"), std::string::npos) << run.standardError;
    EXPECT_TRUE(fs::is_symlink(output));
}

// An output whose name holds, or leads to, something that is no regular file (a named pipe, a
// socket, a device, as a Zip All archive set to /dev/null would be) is never replaced, as root
// too: Save File's picture and Zip All's archive each fail naming what is there, the run ends with
// problems, and the thing and the link to it stay as they were. A null device is made in the
// test's folder (needs root's power); a plain user's run makes the other rows.
TEST_F(RunProblems, AnOutputThatIsNoRegularFileIsNeverReplaced)
{
    const fs::path elsewhere = Root() / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path zip = Root() / "all.zip";
    std::string skipped;
    for (const NotAFile kind : kNotAFiles) {
        for (const bool throughALink : { false, true }) {
            for (const bool zipAll : { false, true }) {
                SCOPED_TRACE(std::string(Described(kind)) + (throughALink ? ", through a link" : ", at the name")
                    + (zipAll ? ", Zip All's archive" : ", Save File's picture"));
                fs::remove(m_log);
                fs::remove_all(m_outputs);
                fs::create_directories(m_outputs);
                fs::remove(zip);
                const fs::path named = zipAll ? zip : m_outputs / "a.jpg";
                const fs::path there = throughALink ? elsewhere / named.filename() : named;
                fs::remove(there);
                if (std::string why = MakeNotAFile(kind, there); !why.empty()) {
                    skipped = why;
                    continue;
                }
                if (throughALink)
                    fs::create_symlink(there, named);
                const std::string stack = zipAll
                    ? "<stack>" + SaveAction() + "<action type=\"builtin_zipall\"><zippath>" + zip.string()
                        + "</zippath></action></stack>"
                    : "<stack>" + SaveAction() + "</stack>";
                ProgramResult run = Vornalt({ "-s", Stack(stack).string(), "-f", (m_photos / "a.jpg").string() });
                ASSERT_FALSE(run.timedOut);
                EXPECT_EQ(run.exitCode, 1) << run.standardError;
                const std::string why = zipAll
                    ? "post-processing failed: Zip (" + N(ErrorCodeText(RESULT_FILE_SAVE_FAILED)) + ": cannot write "
                        + zip.string() + ": " + RefusalText(kind) + ")"
                    : "1 of 1 files failed (first a.jpg: Save File: " + N(ErrorCodeText(RESULT_FILE_SAVE_FAILED))
                        + ": cannot replace " + (throughALink ? there.string() + ", where the link " : "") + named.string()
                        + (throughALink ? " leads" : "") + ": " + RefusalText(kind) + ")";
                EXPECT_NE(run.standardError.find(why), std::string::npos) << run.standardError;
                EXPECT_TRUE(IsStillNotAFile(kind, there));
                if (throughALink) {
                    EXPECT_TRUE(fs::is_symlink(named) && fs::read_symlink(named) == there);
                }
                ExpectNothingLeftBeside(there.parent_path());
                fs::remove(there);
                fs::remove(named);
            }
        }
    }
    if (!skipped.empty())
        GTEST_SKIP() << "the rows of a null device were not run: " << skipped;
}

// A delivery that stands before Save File in a stack delivers no picture whose save failed: not
// its untouched original, and with every save failed, nothing (the archive of an earlier run
// stays).
TEST_F(RunProblems, ADeliveryBeforeAFailingSaveDeliversNoPictureThatFailed)
{
    const fs::path zip = Root() / "all.zip";
    struct Case {
        const char* name;
        fs::path destination;
        std::vector<std::string> archived; // empty: the earlier archive stays
    };
    const Case cases[] = {
        { "one save fails", m_outputs, { "b.jpg" } },
        { "every save fails", Root() / "missing-out", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        WriteFile(zip, "the archive of an earlier run");
        // a.jpg's old output is read-only: its save fails.
        WriteFile(m_outputs / "a.jpg", "old");
        fs::permissions(m_outputs / "a.jpg", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        fs::path stack = Stack("<stack><action type=\"builtin_zipall\"><zippath>" + zip.string()
            + "</zippath></action><action type=\"builtin__savefile\"><destfolder>" + c.destination.string()
            + "</destfolder><filenametemplate>%o</filenametemplate><destfiletype>2</destfiletype></action></stack>");
        ProgramResult run = Vornalt({ "-s", stack.string(), "-d", m_photos.string() });
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        if (c.archived.empty()) {
            EXPECT_EQ(ReadFile(zip), "the archive of an earlier run");
            EXPECT_TRUE(Has(Log(), "ERROR: Zip: Nothing to deliver: no output of this run reached it; nothing was replaced or sent"))
                << Joined(Log());
        } else {
            EXPECT_EQ(SortedLines(CommandOutput("unzip -Z1 '" + zip.string() + "'")), c.archived);
            EXPECT_EQ(CommandOutput("unzip -p '" + zip.string() + "' b.jpg"), ReadFile(m_outputs / "b.jpg"));
        }
        EXPECT_EQ(ReadFile(m_outputs / "a.jpg"), "old");
        fs::permissions(m_outputs / "a.jpg", fs::perms::owner_all);
    }
}

// SIGTERM while a picture goes up: only that picture's copy on the server is cut, where its
// transfer stopped, and the log and the closing line name it; nothing is deleted. The next
// picture keeps what the server had of it. The server reads slowly, so the signal lands in the
// middle of the first file; the files are larger than the 4 MB the socket buffers take, so a
// program held back on a busy machine is still sending when it hears the signal.
TEST_F(RunProblems, ASignalDuringAnUploadCutsOnlyTheFileUnderWayAndNamesIt)
{
    FtpPeer server("ftp_peer.py", Root() / "server", { std::to_string(256 * 1024) });
    ASSERT_GT(server.Port(), 0);
    std::vector<std::string> arguments;
    for (const char* name : { "p1.jpg", "p2.jpg" }) {
        // Only collected, never read: noise stands in for the pictures.
        WriteFile(m_photos / name, std::string(8 << 20, name[1]));
        arguments.push_back((m_photos / name).string());
    }
    fs::path stack = Stack("<stack>" + server.FtpAction("/up") + "</stack>");
    arguments.insert(arguments.begin(), { "-s", stack.string(), "-f" });
    const std::map<std::string, std::string> earlier { { "p1.jpg", "p1 of an earlier run" }, { "p2.jpg", "p2 of an earlier run" } };
    for (bool hadCopies : { true, false }) {
        SCOPED_TRACE(hadCopies ? "earlier copies on the server" : "none on the server");
        fs::remove(m_log);
        fs::remove_all(server.home / "up");
        fs::create_directories(server.home / "up");
        if (hadCopies)
            for (const auto& [name, bytes] : earlier)
                WriteFile(server.home / "up" / name, bytes);
        const int pid = StartProgram(m_program, arguments, Root());
        ASSERT_GT(pid, 0);
        // Once the server holds part of the first upload.
        auto arriving = [&] {
            for (const auto& [name, bytes] : server.Files("/up"))
                if (!earlier.count(name) ? !bytes.empty() : bytes.size() > earlier.at(name).size() || bytes != earlier.at(name))
                    return true;
            return false;
        };
        while (!arriving()) {
            ASSERT_FALSE(fs::exists(m_log) && Has(Log(), "Vornalt Log Closed")) << Joined(Log());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        ProgramResult run = WaitForProgram(pid, Root());
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.standardError;
        const std::map<std::string, std::string> left = server.Files("/up");
        EXPECT_EQ(left.size(), hadCopies ? 2u : 1u) << "no other file, none deleted";
        ASSERT_TRUE(left.count("p1.jpg"));
        const std::string& cut = left.at("p1.jpg");
        EXPECT_LT(cut.size(), std::size_t(8 << 20));
        EXPECT_EQ(cut.find_first_not_of('1'), std::string::npos) << "p1.jpg holds what arrived of the picture";
        if (hadCopies) {
            EXPECT_TRUE(left.count("p2.jpg") && left.at("p2.jpg") == earlier.at("p2.jpg"));
        }
        const std::string named = "p1.jpg on the server was cut: at most ";
        EXPECT_NE(run.standardError.find(named), std::string::npos) << run.standardError;
        EXPECT_NE(run.standardError.find(" of 8,388,608 bytes were sent"), std::string::npos) << run.standardError;
        const std::vector<std::string> log = Log();
        EXPECT_EQ(Count(log, "ERROR: FTP: Failed to FTP " + (m_photos / "p1.jpg").string()
                      + " to 127.0.0.1 because: the upload was stopped by the user; " + named),
            1)
            << Joined(log);
        EXPECT_TRUE(Has(log, "ERROR: FTP: Upload stopped by the user; 2 of 2 files were not uploaded")) << Joined(log);
        EXPECT_TRUE(Has(log, "ERROR: CLI: Interrupted by SIGTERM: the run ends after the saves under way")) << Joined(log);
        EXPECT_EQ(log.back(), "Vornalt Log Closed") << Joined(log);
    }
}

// A server that reads names as UTF-8 (it announced UTF8) would take names that are not UTF-8 as
// one name with U+FFFD in it, each picture replacing the one before. Such a picture is not
// uploaded, with its reason, and the run exits 1; the one whose name is UTF-8 goes up.
TEST_F(RunProblems, NamesThatAreNotUtf8NeverShareOneNameOnAStrictServer)
{
    FtpPeer server("ftp_peer.py", Root() / "server");
    ASSERT_GT(server.Port(), 0);
    fs::create_directories(server.home / "up");
    const std::vector<std::string> names { "caf\xC3\xA9.jpg", "caf\xE9.jpg", "caf\xE8.jpg", "caf\xEA.jpg" };
    std::vector<std::string> arguments;
    int width = 16;
    for (const std::string& name : names) {
        WriteImage(m_photos / name, width += 2, 12, IMAGE_FORMAT_JPEG);
        arguments.push_back((m_photos / name).string());
    }
    fs::path stack = Stack("<stack>" + server.FtpAction("/up") + "</stack>");
    arguments.insert(arguments.begin(), { "-s", stack.string(), "-f" });
    ProgramResult run = Vornalt(arguments);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    const std::map<std::string, std::string> arrived = server.Files("/up");
    std::vector<std::string> arrivedNames;
    for (const auto& entry : arrived)
        arrivedNames.push_back(entry.first);
    EXPECT_EQ(arrivedNames, (std::vector<std::string> { names[0] })) << Joined(Log());
    EXPECT_TRUE(arrived.count(names[0]) && arrived.at(names[0]) == ReadFile(m_photos / names[0]));
    // Each is counted as not uploaded, and its line says why.
    EXPECT_EQ(run.standardError.rfind("vornalt: 4 files processed, 3 files not uploaded by FTP; see ", 0), 0u) << run.standardError;
    const std::vector<std::string> log = Log();
    for (const char* shown : { "caf\\xE9.jpg", "caf\\xE8.jpg", "caf\\xEA.jpg" }) {
        const std::string line = "ERROR: FTP: Failed to FTP " + m_photos.string() + "/" + shown + " to 127.0.0.1 because: ";
        EXPECT_EQ(Count(log, line), 1) << shown << "\n" << Joined(log);
        for (const std::string& logged : log) {
            if (logged.rfind(line, 0) == 0) {
                EXPECT_NE(logged.find("not UTF-8"), std::string::npos) << logged;
            }
        }
    }
}

// A folder given after "-f" is said to be one, with the switch that takes folders, and no action
// is blamed for it: the pictures given beside it are run.
TEST_F(RunProblems, AFolderGivenAsAFileIsRefusedBeforeAnyActionRuns)
{
    fs::path stack = Stack("<stack><action type=\"builtin__resizeimage\"><width>40</width></action>" + SaveAction()
        + "</stack>");
    ProgramResult run = Vornalt({ "-s", stack.string(), "-f", m_photos.string(), (m_photos / "a.jpg").string() });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    EXPECT_EQ(run.standardError, "vornalt: input refused: " + m_photos.string() + ": it is a folder; -d takes folders\n"
            + "vornalt: 1 file processed, 1 input refused; see " + m_log.string() + "\n");
    EXPECT_EQ(Outputs(), (std::vector<std::string> { "a.jpg" }));
    const std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[1], "ERROR: CLI: Input refused: " + m_photos.string() + ": it is a folder; -d takes folders");
    EXPECT_EQ(log[2], "MESSAGE: Start: a.jpg");
    EXPECT_EQ(Count(log, "MESSAGE: Start: "), 1) << Joined(log);
}

// A file named after "-f" or "-d" that is no picture (a text file, one named like a picture) is
// refused before any action runs, in the words the folder walk uses: no action is blamed for a
// picture never read, and nothing is said to be "under" a file. The pictures beside it are run.
TEST_F(RunProblems, AFileGivenByNameThatIsNoPictureIsRefusedBeforeAnyActionRuns)
{
    const fs::path text = m_photos / "notes.txt";
    const fs::path named = Root() / "x.jpg";
    WriteFile(text, "notes\n");
    WriteFile(named, "a text file named like a picture\n");
    fs::path stack = Stack("<stack><action type=\"builtin__resizeimage\"><width>40</width></action>" + SaveAction()
        + "</stack>");
    struct Case {
        const char* which;
        fs::path file;
    };
    for (const Case& c : { Case { "-f", named }, Case { "-f", text }, Case { "-d", text }, Case { "-d", named } }) {
        SCOPED_TRACE(std::string(c.which) + " " + c.file.string());
        fs::remove(m_log);
        fs::remove_all(m_outputs);
        fs::create_directories(m_outputs);
        ProgramResult run = Vornalt({ "-s", stack.string(), c.which, c.file.string(), "-f", (m_photos / "a.jpg").string() });
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.standardError;
        EXPECT_EQ(run.standardError, "vornalt: input refused: " + c.file.string() + ": not a picture\n"
                + "vornalt: 1 file processed, 1 input refused; see " + m_log.string() + "\n");
        EXPECT_EQ(Outputs(), (std::vector<std::string> { "a.jpg" }));
        const std::vector<std::string> log = Log();
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(log[1], "ERROR: CLI: Input refused: " + c.file.string() + ": not a picture");
        EXPECT_EQ(log[2], "MESSAGE: Start: a.jpg");
        EXPECT_EQ(Count(log, "MESSAGE: Start: "), 1) << Joined(log);

        // Alone, it leaves no picture to run over: the refusal is its own clause.
        fs::remove(m_log);
        ProgramResult alone = Vornalt({ "-s", stack.string(), c.which, c.file.string() });
        ASSERT_FALSE(alone.timedOut);
        EXPECT_EQ(alone.exitCode, 1) << alone.standardError;
        EXPECT_EQ(alone.standardError, "vornalt: input refused: " + c.file.string() + ": not a picture\n"
                + "vornalt: no picture to run the stack over; the stack was not run; 1 input refused; see " + m_log.string()
                + "\n");
    }
}

// A pipe or a device given after "-f" (or a link to one) is no file to run or deliver: it is
// refused before the run, by a stack of deliveries alone as by one that reads pictures, and the
// picture beside it is run. The archive is never said to hold what it does not.
TEST_F(RunProblems, APipeOrADeviceGivenByNameIsRefusedBeforeTheRun)
{
    const fs::path pipe = Root() / "pipe.jpg";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const fs::path link = Root() / "null.jpg";
    fs::create_symlink("/dev/null", link);
    const fs::path zip = Root() / "all.zip";
    struct Case {
        const char* name;
        std::string stack;
    };
    const Case stacks[] = {
        { "deliveries alone", "<stack><action type=\"builtin_zipall\"><zippath>" + zip.string() + "</zippath></action></stack>" },
        { "a picture read", "<stack>" + SaveAction() + "</stack>" },
    };
    for (const Case& c : stacks) {
        for (const fs::path& special : { pipe, fs::path("/dev/null"), link }) {
            SCOPED_TRACE(std::string(c.name) + " " + special.string());
            fs::remove(m_log);
            fs::remove(zip);
            fs::remove_all(m_outputs);
            fs::create_directories(m_outputs);
            ProgramResult run = Vornalt({ "-s", Stack(c.stack).string(), "-f", special.string(), (m_photos / "a.jpg").string() });
            ASSERT_FALSE(run.timedOut);
            EXPECT_EQ(run.exitCode, 1) << run.standardError;
            EXPECT_EQ(run.standardError, "vornalt: input refused: " + special.string() + ": not a regular file\n"
                    + "vornalt: 1 file processed, 1 input refused; see " + m_log.string() + "\n");
            const std::vector<std::string> log = Log();
            ASSERT_GE(log.size(), 3u);
            EXPECT_EQ(log[1], "ERROR: CLI: Input refused: " + special.string() + ": not a regular file");
            EXPECT_EQ(Count(log, "MESSAGE: Start: "), 1) << Joined(log);
            if (fs::exists(zip))
                EXPECT_EQ(SortedLines(CommandOutput("unzip -Z1 '" + zip.string() + "'")), std::vector<std::string> { "a.jpg" });
            else
                EXPECT_EQ(Outputs(), (std::vector<std::string> { "a.jpg" }));
        }
    }
    // A link to a picture is the picture.
    const fs::path picture = Root() / "picture.jpg";
    fs::create_symlink(m_photos / "a.jpg", picture);
    fs::remove(zip);
    ProgramResult linked = Vornalt({ "-s", Stack(stacks[0].stack).string(), "-f", picture.string() });
    EXPECT_EQ(linked.exitCode, 0) << linked.standardError;
    EXPECT_EQ(SortedLines(CommandOutput("unzip -Z1 '" + zip.string() + "'")), std::vector<std::string> { "picture.jpg" });
}

// A settings file that is no regular file is never read: a named pipe kept the run from starting
// (its open waited for a writer, and nothing was said), a link to a device that never ends took
// the memory until the run was ended (134). The run goes on as with a settings file that could not
// be read, and a command-line run, which never saves the settings, leaves the thing as it was.
TEST_F(RunProblems, ASettingsFileThatIsNoRegularFileIsNeverRead)
{
    const fs::path settings = Root() / "config" / "Vornalt" / "settings.xml";
    fs::create_directories(settings.parent_path());
    ChildVariable config("XDG_CONFIG_HOME", (Root() / "config").string());
    const fs::path stack = Stack("<stack>" + SaveAction() + "</stack>");
    for (const NoRegularFile kind : kNoRegularFiles) {
        SCOPED_TRACE(Described(kind));
        fs::remove(m_log);
        fs::remove_all(m_outputs);
        fs::create_directories(m_outputs);
        MakeNoRegularFile(kind, settings);
        ProgramSetting setting;
        setting.memoryCeiling = 2LL << 30;
        ProgramResult run = Vornalt({ "-s", stack.string(), "-f", (m_photos / "a.jpg").string() }, setting);
        EXPECT_FALSE(run.timedOut);
        EXPECT_FALSE(run.outgrewMemory);
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_EQ(run.standardError, "vornalt: 1 file processed; log in " + m_log.string() + "\n");
        EXPECT_EQ(Outputs(), (std::vector<std::string> { "a.jpg" }));
        EXPECT_TRUE(IsStillNoRegularFile(kind, settings));
        fs::remove(settings);
    }
}

// A resize the memory cannot hold fails its picture with the imaging library's number in the log,
// then why in words, which the closing line gives alone.
TEST_F(RunProblems, AResizeTooLargeForTheMemorySaysSo)
{
    fs::path stack = Stack("<stack><action type=\"builtin__resizeimage\"><width>40000</width><aspectedge>width"
                           "</aspectedge></action>" + SaveAction() + "</stack>");
    ProgramResult run = Vornalt({ "-s", stack.string(), "-f", (m_photos / "a.jpg").string() });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    EXPECT_EQ(run.standardError, "vornalt: 1 of 1 files failed (first a.jpg: Resize: "
            + N(ErrorCodeText(RESULT_IMAGE_OPERATION_FAILED))
            + ": the picture of 40000 x 30000 pixels is too large for the memory there is); see " + m_log.string() + "\n");
    const std::vector<std::string> log = Log();
    const auto failed = std::find(log.begin(), log.end(), "ERROR: Resize: Failed to size bitmap: -9");
    ASSERT_NE(failed, log.end()) << Joined(log);
    ASSERT_NE(failed + 1, log.end()) << Joined(log);
    EXPECT_EQ(failed[1].rfind("ERROR: Resize: The picture of 40000 x 30000 pixels is too large for the memory there is: ", 0), 0u)
        << Joined(log);
    EXPECT_EQ(Count(log, "ERROR: Resize: "), 2) << Joined(log);
    EXPECT_TRUE(Outputs().empty());
}

// A Zip All that can never write its archive is said before any picture is worked on, in the
// words of the window's check, and nothing runs.
TEST_F(RunProblems, AZipAllThatCannotWriteItsArchiveIsRefusedBeforeAnyPicture)
{
    struct Case {
        const char* name;
        std::string zip; // the action's settings
        std::string why;
    };
    const Case cases[] = {
        { "no path", "", "Zip: There is no output zip file specified" },
        { "a blank path", "<zippath>  </zippath>", "Zip: There is no output zip file specified" },
        { "protected without a password",
            "<zippath>" + (Root() / "all.zip").string() + "</zippath><password_protect>1</password_protect>",
            "Zip: Password protection is enabled but no password is specified" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_log);
        fs::path stack = Stack("<stack>" + SaveAction() + "<action type=\"builtin_zipall\">" + c.zip + "</action></stack>");
        ProgramResult run = Vornalt({ "-s", stack.string(), "-d", m_photos.string() });
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 2) << run.standardError;
        EXPECT_EQ(run.standardError,
            "vornalt: the stack " + stack.string() + " was not run: " + c.why + "; see " + m_log.string() + "\n");
        EXPECT_EQ(Log(), (std::vector<std::string> { "Vornalt Log Opened",
                             "ERROR: CLI: Stack file " + stack.string() + " was not run: " + c.why, "Vornalt Log Closed" }));
        EXPECT_TRUE(Outputs().empty());
        EXPECT_FALSE(fs::exists(Root() / "all.zip"));
    }
}

// A resize to no pixels fails its pictures with the imaging library's number in the log, then
// saying the size is not valid, which the closing line gives alone.
TEST_F(RunProblems, AResizeToNoPixelsSaysTheSizeIsNotValid)
{
    fs::path stack = Stack("<stack><action type=\"builtin__resizeimage\"><width>0</width><aspectedge>width</aspectedge>"
                           "</action>" + SaveAction() + "</stack>");
    ProgramResult run = Vornalt({ "-s", stack.string(), "-f", (m_photos / "a.jpg").string() });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    EXPECT_EQ(run.standardError, "vornalt: 1 of 1 files failed (first a.jpg: Resize: "
            + N(ErrorCodeText(RESULT_IMAGE_OPERATION_FAILED)) + ": the size 0 x 0 is not valid); see " + m_log.string()
            + "\n");
    const std::vector<std::string> log = Log();
    const std::vector<std::string> resize { "ERROR: Resize: Failed to size bitmap: -1",
        "ERROR: Resize: The size 0 x 0 is not valid: a picture needs at least 1 pixel each way",
        "MESSAGE: Performing In-Process Action: Resize" };
    EXPECT_NE(std::search(log.begin(), log.end(), resize.begin(), resize.end()), log.end()) << Joined(log);
    EXPECT_TRUE(Outputs().empty());
}

} // namespace
