/*
 * Runs CCommandLineBatchRunner from a stack file on disk to its log, output files and verdicts,
 * using small real pictures in a scratch folder. The fixture swaps two registry factories for test
 * actions, which report through one global record because the registry creates them and the tests
 * never hold a pointer to them. Tests set that record before a run and read it after the run has
 * ended. The fixture restores the real factories afterwards and checks that no test action is
 * still alive.
 */
#include "AppTestSupport.h"

#include "app/CommandLineBatchRunner.h"
#include "engine/ActionRegistry.h"
#include "engine/ActionTarget.h"
#include "engine/ActionTargetBatch.h"
#include "engine/LogFile.h"
#include "engine/ResultCodes.h"
#include "platform/base/FileAtomicWriter.h"

#include <algorithm>
#include <atomic>
#include <functional>

using namespace apptest;

namespace {

// What the test actions saw; the registry makes them, so they report here.
struct Observed {
    // Answers in the order the actions asked, with true meaning go on. Cleared in SetUp only, so
    // several runs within one test add up.
    std::vector<bool> progressAnswers;
    int postProcessResult = 0;
    // Constructors add one and destructors take one off, so it must be back at zero when a test
    // ends.
    std::atomic<int> alive { 0 };
    // Called once per picture, after the progress report and before the target is fetched. An
    // empty function is skipped.
    std::function<void()> duringImageAction; // on the run's thread
};
Observed g_observed;

// Reports progress while it works, as an upload does.
class ProgressPostAction : public CPostProcessAction {
public:
    ProgressPostAction() { ++g_observed.alive; }
    std::u16string GetTypeKey() const override { return u"builtin_ftp"; }
    std::u16string GetName() const override { return u"Upload"; }
    std::u16string GetDescription() const override { return u""; }
    bool ShowPropertyDialog(int, HWND) override { return false; }
    int PostProcess() override
    {
        // Leaves three answers per call, for 1, 2 and 3 of 3. The result is whatever the test
        // chose, where 0 counts as success.
        for (int done = 1; done <= 3; ++done)
            g_observed.progressAnswers.push_back(GetStack()->ReportProgress(u"sending", this, done, 3));
        return g_observed.postProcessResult;
    }

protected:
    // Being protected, it keeps outside code from deleting the action directly or placing it on
    // the stack.
    ~ProgressPostAction() override { --g_observed.alive; }
};

// Changes no pixels: its result is simply that of GetImageTarget.
class ProgressImageAction : public CActionImage {
public:
    ProgressImageAction() { ++g_observed.alive; }
    std::u16string GetTypeKey() const override { return u"builtin__sharpen"; }
    std::u16string GetName() const override { return u"Sharpen"; }
    std::u16string GetDescription() const override { return u""; }
    bool ShowPropertyDialog(int, HWND) override { return false; }
    int Process(CActionTarget* target) override
    {
        g_observed.progressAnswers.push_back(GetStack()->ReportProgress(u"sharpening", this, 1, 1));
        if (g_observed.duringImageAction)
            g_observed.duringImageAction();
        CImageFileTarget* image = nullptr;
        ImageBitmap* bitmap = nullptr;
        return GetImageTarget(target, image, bitmap);
    }

protected:
    ~ProgressImageAction() override { --g_observed.alive; }
};

// Each test gets its own folder, log and input pictures, while the action registry is shared by
// the whole process.
class Runner : public ScratchFolderTest {
protected:
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        g_observed.progressAnswers.clear();
        g_observed.postProcessResult = 0;
        // The present factories must be saved before they are replaced below, or TearDown would
        // put the test actions back instead of the real ones.
        for (const ActionRegistryEntry& entry : GetActionRegistry())
            if (std::u16string_view(entry.typeKey) == u"builtin_ftp" || std::u16string_view(entry.typeKey) == u"builtin__sharpen")
                m_replaced.emplace_back(entry.typeKey, entry.factory);
        ASSERT_TRUE(SetActionFactory(u"builtin_ftp", [] { return static_cast<CAction*>(new ProgressPostAction); }));
        ASSERT_TRUE(SetActionFactory(u"builtin__sharpen", [] { return static_cast<CAction*>(new ProgressImageAction); }));
        m_log = Root() / "vornalt.log";
        LogOpen(U(m_log));
        fs::create_directories(Root() / "out");
        WriteImage(Root() / "a.jpg", 160, 120, IMAGE_FORMAT_JPEG);
        WriteImage(Root() / "b.png", 90, 120, IMAGE_FORMAT_PNG);
        WriteFile(Root() / "notes.txt", "not a picture");
    }
    void TearDown() override
    {
        // The log lies in the scratch folder, so it is closed before the base class tears down.
        LogClose();
        // Other tests in this process create the real actions.
        for (const auto& [key, factory] : m_replaced)
            SetActionFactory(key, factory);
        EXPECT_EQ(g_observed.alive.load(), 0) << "an action outlived the run";
        ScratchFolderTest::TearDown();
    }

    std::vector<std::string> Log() { return ReadLogLines(m_log); }
    std::vector<std::pair<std::u16string, ActionFactory>> m_replaced;

    // Runs and returns the runner's verdicts.
    struct Outcome {
        // Holds what the runner's Run returned, which is not a sign of success: it is also true
        // when the stack cannot be loaded or the worker cannot start.
        bool returned = false;
        bool stackLoaded = false;
        bool batchStarted = false;
        bool succeeded = false;
        // Counts targets only; a failure in post-processing leaves it at 0 though the run fails.
        int failedTargets = 0;
    };
    // File names are relative to the scratch folder. Each call uses a fresh runner, and its
    // verdicts are copied while it still exists. The defaults are all failures, so a run that
    // never gets to the assignments cannot pass for a good one.
    Outcome Run(const fs::path& stack, const std::vector<std::string>& files)
    {
        Outcome outcome;
        std::vector<std::u16string> targets;
        for (const std::string& f : files)
            targets.push_back(U(Root() / f));
        RunWithWatchdog([&] {
            CCommandLineBatchRunner runner;
            outcome.returned = runner.Run(U(stack), targets);
            outcome.stackLoaded = runner.StackLoaded();
            outcome.batchStarted = runner.BatchStarted();
            outcome.succeeded = runner.Succeeded();
            outcome.failedTargets = runner.FailedTargetCount();
        });
        return outcome;
    }

    // Fixes the width at 40 and lets the height follow. The template puts the target's position
    // before its base name, so a.jpg as first target becomes 1-a.png in the out folder.
    fs::path ResizeAndSave()
    {
        fs::path stack = Root() / "run.stack";
        WriteStackFile(stack,
            { { u"builtin__resizeimage", { { u"width", u"40" }, { u"aspectedge", u"width" } } },
                { u"builtin__savefile",
                    { { u"destfolder", U(Root() / "out") }, { u"filenametemplate", u"%b-%o" }, { u"destfiletype", u"3" } } } });
        return stack;
    }

    fs::path m_log;
};

TEST_F(Runner, LogsEveryStepAndSavesTheOutputs)
{
    Outcome outcome = Run(ResizeAndSave(), { "a.jpg", "b.png" });
    EXPECT_TRUE(outcome.returned);
    EXPECT_TRUE(outcome.succeeded);
    // Compares the whole log, so an extra, missing or reordered line fails the test. The
    // post-processing lines appear even though this stack has no such action.
    EXPECT_EQ(Log(), (std::vector<std::string> {
                         "Vornalt Log Opened",
                         "MESSAGE: Start: a.jpg",
                         "MESSAGE: Performing In-Process Action: Resize",
                         "MESSAGE: Performing In-Process Action: Save File",
                         "MESSAGE: Finish: a.jpg",
                         "MESSAGE: Start: b.png",
                         "MESSAGE: Performing In-Process Action: Resize",
                         "MESSAGE: Performing In-Process Action: Save File",
                         "MESSAGE: Finish: b.png",
                         "MESSAGE: Start Post Processing",
                         "MESSAGE: Finished Post Processing",
                     }));
    // The heights follow from the width of 40: 120 * 40 / 160 = 30 for a.jpg, and 120 * 40 / 90 =
    // 53.3, cut to 53, for b.png.
    EXPECT_EQ(ImageSize(Root() / "out" / "1-a.png"), (std::pair<long, long> { 40, 30 }));
    EXPECT_EQ(ImageSize(Root() / "out" / "2-b.png"), (std::pair<long, long> { 40, 53 }));
}

TEST_F(Runner, AnswersProgressWithGoOnInAndAfterTheTargets)
{
    fs::path stack = Root() / "progress.stack";
    WriteStackFile(stack, { { u"builtin__sharpen", {} }, { u"builtin_ftp", {} } });
    Outcome outcome = Run(stack, { "a.jpg" });
    EXPECT_TRUE(outcome.succeeded);
    // One answer comes from the image action on a.jpg and three from the upload's post-processing.
    EXPECT_EQ(g_observed.progressAnswers, (std::vector<bool> { true, true, true, true }));
    // The stack has no Save File action, so a warning is expected once, before the first target
    // starts.
    EXPECT_EQ(Log(), (std::vector<std::string> {
                         "Vornalt Log Opened",
                         "MESSAGE: CLI: Stack file " + stack.string()
                             + ": no Save File action follows the image actions; their results are not saved",
                         "MESSAGE: Start: a.jpg",
                         "MESSAGE: Performing In-Process Action: Sharpen",
                         "MESSAGE: Performing In-Process Action: Upload",
                         "MESSAGE: Finish: a.jpg",
                         "MESSAGE: Start Post Processing",
                         "MESSAGE: Performing Post-Process Action Upload",
                         "MESSAGE: Finished Post Processing",
                     }));
}

TEST_F(Runner, FailuresOfTargetsAndPostProcessingMakeTheRunFail)
{
    struct Case {
        const char* name;
        std::vector<std::string> files;
        int postProcessResult;
        bool succeeded;
        int failedTargets;
        std::string lastBeforeEnd;
    };
    // An unreadable file among good ones counts as one failed target and post-processing still
    // finishes. With no targets, post-processing runs all the same and the run succeeds.
    const Case cases[] = {
        { "all good", { "a.jpg", "b.png" }, 0, true, 0, "MESSAGE: Finished Post Processing" },
        { "a file that is no image", { "a.jpg", "notes.txt", "b.png" }, 0, false, 1, "MESSAGE: Finished Post Processing" },
        { "post-processing fails", { "a.jpg" }, RESULT_UPLOAD_FAILED, false, 0, "MESSAGE: Error Post Processing" },
        { "no targets at all", {}, 0, true, 0, "MESSAGE: Finished Post Processing" },
    };
    fs::path stack = Root() / "mixed.stack";
    WriteStackFile(stack, { { u"builtin__sharpen", {} }, { u"builtin_ftp", {} } });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for every case because the record outlives a run: the upload failure of the third
        // case would otherwise fail the fourth.
        g_observed.postProcessResult = c.postProcessResult;
        Outcome outcome = Run(stack, c.files);
        EXPECT_TRUE(outcome.stackLoaded);
        EXPECT_TRUE(outcome.batchStarted);
        EXPECT_EQ(outcome.succeeded, c.succeeded);
        EXPECT_EQ(outcome.failedTargets, c.failedTargets);
        // The log grows from case to case, so only its last line belongs for certain to the run
        // just made.
        EXPECT_EQ(Log().back(), c.lastBeforeEnd);
    }
}

// A save whose file cannot be put in place after its target was logged as finished (its commit is
// held until a folder has taken the file's name) fails the run as any failed save does: counted,
// and logged with the action, the picture and the reason (D172).
TEST_F(Runner, ASaveThatFailsAfterItsTargetFinishedFailsTheRun)
{
    fs::path stack = Root() / "late.stack";
    // Saving comes first, so when the hook runs in the second action for a.jpg, that picture's
    // save is already waiting to be committed.
    WriteStackFile(stack,
        { { u"builtin__savefile",
              { { u"destfolder", U(Root() / "out") }, { u"filenametemplate", u"%b-%o" }, { u"destfiletype", u"3" } } },
            { u"builtin__sharpen", {} } });
    const fs::path blocked = Root() / "out" / "1-a.png";
    g_observed.duringImageAction = [&] {
        // The folder must take the name before the hold is lifted, or the commit could get through
        // first. For b.png the folder already exists and the hook does nothing.
        if (!fs::exists(blocked)) {
            fs::create_directory(blocked);
            HoldOverlappedCommitsForTesting(false);
        }
    };
    HoldOverlappedCommitsForTesting(true);
    Outcome outcome = Run(stack, { "a.jpg", "b.png" });
    // Lifts the hold even if the hook never ran, since it is global and would reach into later
    // tests.
    HoldOverlappedCommitsForTesting(false);
    // The hook refers to a local of this test, so it must not outlive it.
    g_observed.duringImageAction = nullptr;

    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.failedTargets, 1);
    const std::vector<std::string> log = Log();
    // Only the start of the line is compared; the system's own reason follows the last colon and
    // may vary.
    const std::string told = "ERROR: CLI: Save File failed on a.jpg: " + Utf16ToUtf8(ErrorCodeText(RESULT_FILE_SAVE_FAILED))
        + " (10): cannot write " + blocked.string() + ": ";
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.rfind(told, 0) == 0; }))
        << told;
    // The failed save leaves the folder in place, and the next picture is still saved.
    EXPECT_TRUE(fs::is_directory(blocked));
    EXPECT_TRUE(fs::is_regular_file(Root() / "out" / "2-b.png"));
}

TEST_F(Runner, EndsByItselfWhenTheStackCannotBeLoaded)
{
    // The explicit length of 10 keeps the two zero bytes; without it the string would end before
    // them.
    WriteFile(Root() / "corrupt.stack", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
    struct Case {
        const char* name;
        fs::path stack;
        std::string reason;
    };
    const Case cases[] = {
        { "missing", Root() / "gone.stack", "Invvalid file given" },
        { "corrupt", Root() / "corrupt.stack", "Error parsing XML" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a log, so the opening line written in SetUp is gone too and the
        // error must be the only line.
        fs::remove(m_log);
        std::string before = ReadFile(c.stack);
        Outcome outcome = Run(c.stack, { "a.jpg" });
        EXPECT_TRUE(outcome.returned);
        EXPECT_FALSE(outcome.stackLoaded);
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_EQ(Log(), (std::vector<std::string> { "ERROR: CLI: Stack file " + c.stack.string()
                             + " could not be opened: " + c.reason }));
        EXPECT_EQ(ReadFile(c.stack), before);
    }
    // A failed load must not create the missing stack file either.
    EXPECT_FALSE(fs::exists(Root() / "gone.stack"));
}

TEST_F(Runner, EndsByItselfWhenTheWorkerCannotStart)
{
    fs::path stack = ResizeAndSave();
    // Has to be armed before the run, which starts its worker itself. The stack still loads, so
    // only the start of the batch fails.
    FailNextBatchThreadStartForTesting();
    Outcome outcome = Run(stack, { "a.jpg" });
    EXPECT_TRUE(outcome.returned);
    EXPECT_TRUE(outcome.stackLoaded);
    EXPECT_FALSE(outcome.batchStarted);
    EXPECT_FALSE(outcome.succeeded);
    std::vector<std::string> log = Log();
    // Stops the test here if the count is wrong, because the next check indexes the second line;
    // the first is the log's opening line.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].rfind("ERROR: Batch: Failed to start the worker thread", 0), 0u) << log[1];
    EXPECT_FALSE(fs::exists(Root() / "out" / "1-a.png"));
}

} // namespace
