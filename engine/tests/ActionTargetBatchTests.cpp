/*
 * Runs whole batches on a worker thread and checks the message sequence, the results kept for the
 * targets, the files written and the references left over. Start gives the worker a stack and a
 * notify window; the messages are answered on the test's thread, which has to serve them through
 * RunUntilBatchEnds or Join, or the run cannot advance. The targets go through the stack one after
 * another, then post-processing follows once, even after a loop that was cut short. Tests about
 * late saves also hold file commits back through a shared switch, which has to be off again when
 * they finish.
 */
#include "EngineTestSupport.h"

#include "engine/ActionRegistry.h"
#include "engine/ActionStack.h"
#include "engine/ActionTargetBatch.h"
#include "engine/BatchMessages.h"
#include "engine/ResultCodes.h"
#include "engine/actions/ActionSaveFile.h"
#include "platform/base/FileAtomicWriter.h"

#include <algorithm>

using namespace enginetest;

namespace {

// resize (defaults), save file (into `out` as PNG, named after the source), a test post-process
// action; every object counted.
struct RunFixture {
    // Declared first and so destroyed last: the counted objects below still report to it while
    // they are being released.
    Lifetimes lifetimes;
    RefPtr<CActionStack> stack = RefPtr<CActionStack>::Adopt(new CActionStack);
    RefPtr<CAction> resize = RefPtr<CAction>::Adopt(CreateActionByType(u"builtin__resizeimage"));
    RefPtr<CAction> save = RefPtr<CAction>::Adopt(CreateActionByType(u"builtin__savefile"));
    RefPtr<TestPostProcessAction> post = RefPtr<TestPostProcessAction>::Adopt(new TestPostProcessAction(&lifetimes));
    RefPtr<CActionTargetBatch> batch = RefPtr<CActionTargetBatch>::Adopt(new CActionTargetBatch);
    // The fixture's own reference to each target, beside the one the batch takes, so a target at
    // rest counts 2.
    std::vector<RefPtr<CActionTarget>> targets;

    // The order of insertion is the order of the messages, which the tests index by number. EXPECT
    // is used because googletest's ASSERT returns from the function and cannot be used in a
    // constructor.
    explicit RunFixture(const fs::path& out)
    {
        save->SetPropertyString(u"destfolder", U(out));
        // Together with the PNG type this turns in/a.jpg into out/a.png.
        save->SetPropertyString(u"filenametemplate", u"%o");
        save->SetPropertyInt(u"destfiletype", IMAGE_TYPE_PNG);
        EXPECT_EQ(stack->InsertAction(resize.get(), -1), 0);
        EXPECT_EQ(stack->InsertAction(save.get(), -1), 0);
        EXPECT_EQ(stack->InsertAction(post.get(), -1), 0);
    }

    // The returned pointer is plain but stays valid as long as the fixture does, since targets
    // keeps a reference. It serves as the identity to look for in wParam and in the failure map.
    CActionTarget* AddTarget(const fs::path& source)
    {
        auto target = RefPtr<CActionTarget>::Adopt(new CountedImageTarget(U(source), &lifetimes));
        EXPECT_EQ(batch->AddTarget(target.get()), 0);
        targets.push_back(target);
        return target.get();
    }

    // Messages name objects by address in wParam, so a pointer has to take that form before it can
    // be compared.
    WPARAM W(const void* p) const { return WPARAM(p); }
};

// The messages of a target that runs through without refusal: its begin, a pair per action, its
// end. Three actions give 1 + 6 + 1 = 8, the stride used when messages are looked up by index.
std::vector<UINT> perTarget(int actions)
{
    std::vector<UINT> out { BATCH_MSG_TARGET_BEGINS };
    for (int i = 0; i < actions; ++i) {
        out.push_back(BATCH_MSG_ACTION_BEGINS);
        out.push_back(BATCH_MSG_ACTION_ENDS);
    }
    out.push_back(BATCH_MSG_TARGET_ENDS);
    return out;
}

// The two vectors must be different ones, since inserting a range of a vector into itself is
// undefined.
template <typename T> void append(std::vector<T>& to, const std::vector<T>& more) { to.insert(to.end(), more.begin(), more.end()); }

class BatchRunTest : public ScratchTest {
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        // Sources and results are kept apart, so an output replaces a source only where a test
        // points the save at the in folder.
        fs::create_directories(Root() / "in");
        fs::create_directories(Root() / "out");
    }
};

TEST_F(BatchRunTest, TwoImagesSendTheWholeMessageSequenceAndWriteTwoFiles)
{
    WriteImage(Root() / "in" / "a.jpg", 1600, 1200, RGB(200, 10, 10), IMAGE_FORMAT_JPEG);
    WriteImage(Root() / "in" / "b.png", 1200, 1600, RGB(10, 200, 10), IMAGE_FORMAT_PNG);
    RecordingWindow window;
    {
        RunFixture run(Root() / "out");
        CActionTarget* a = run.AddTarget(Root() / "in" / "a.jpg");
        CActionTarget* b = run.AddTarget(Root() / "in" / "b.png");
        ASSERT_TRUE(run.batch->Start(TRUE, run.stack.get(), window.Handle()));
        // The last message can arrive while the worker is still finishing, so Join follows before
        // the batch's results and references are read.
        window.RunUntilBatchEnds();
        run.batch->Join();
        // The replies run on the test's own thread, which is why the reply functions in the other
        // tests can use local variables without a lock.
        EXPECT_EQ(window.servedOn, std::this_thread::get_id());

        std::vector<UINT> expected { BATCH_MSG_BATCH_BEGINS };
        append(expected, perTarget(3));
        append(expected, perTarget(3));
        append(expected, { BATCH_MSG_POSTPROCESSING_BEGINS, BATCH_MSG_POSTPROCESS_ACTION_BEGINS,
                             BATCH_MSG_POSTPROCESS_ACTION_ENDS, BATCH_MSG_POSTPROCESSING_ENDS, BATCH_MSG_BATCH_ENDS });
        // Stops the test on a mismatch, because the checks below index up to message 21: 1 for the
        // batch begin, 2 x 8 for the targets and 5 at the end make 22.
        ASSERT_EQ(window.Numbers(), expected);

        // Who each message is about.
        const auto& m = window.messages;
        EXPECT_EQ(m[0].wParam, run.W(run.batch.get()));
        const CAction* order[] = { run.resize.get(), run.save.get(), run.post.get() };
        for (int t = 0; t < 2; ++t) {
            // The blocks start at 1 and 9. Within one, the target's begin is at base, the three
            // action pairs fill base + 1 to base + 6, and the target's end is at base + 7. Action
            // 1, the save, thus begins at base + 3 and ends at base + 4.
            std::size_t base = 1 + std::size_t(t) * 8;
            EXPECT_EQ(m[base].wParam, run.W(t == 0 ? a : b));
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(m[base + 1 + 2 * i].wParam, run.W(order[i]));
                EXPECT_EQ(m[base + 1 + 2 * i].lParam, 0);
                EXPECT_EQ(m[base + 2 + 2 * i].wParam, run.W(order[i]));
                EXPECT_EQ(m[base + 2 + 2 * i].lParam, 0);
            }
            EXPECT_EQ(m[base + 7].wParam, run.W(t == 0 ? a : b));
            EXPECT_EQ(m[base + 7].lParam, 0);
        }
        // 17 opens post-processing, 18 and 19 are the pair of its one action, 20 closes it and 21
        // ends the batch.
        EXPECT_EQ(m[18].wParam, run.W(run.post.get()));
        EXPECT_EQ(m[19].wParam, run.W(run.post.get()));
        EXPECT_EQ(m[19].lParam, 0);
        EXPECT_EQ(m[21].wParam, run.W(run.batch.get()));

        // Targets are numbered from 1 as they run. The tests that stop early find 0 on those that
        // did not get that far.
        EXPECT_EQ(a->GetIndex(), 1);
        EXPECT_EQ(b->GetIndex(), 2);
        EXPECT_EQ(run.batch->GetSuccessCount(), 2);
        EXPECT_TRUE(run.batch->GetFailures().empty());
        ASSERT_EQ(run.post->postProcessCalls, 1);
        // These are the paths of the files written, not of the sources. They are noted during
        // PostProcess, because the action's own list is empty again once the run is over.
        EXPECT_EQ(run.post->collectedAtPostProcess,
            (std::vector<std::u16string> { U(Root() / "out" / "a.png"), U(Root() / "out" / "b.png") }));
        EXPECT_TRUE(run.post->GetCollected().empty());
    }

    ImageBitmap a;
    ImageBitmap b;
    ASSERT_EQ(LoadImageFile((Root() / "out" / "a.png").string(), &a), IMAGING_SUCCESS);
    ASSERT_EQ(LoadImageFile((Root() / "out" / "b.png").string(), &b), IMAGING_SUCCESS);
    // Both pictures come out 300 wide with their proportions kept: 1600 x 1200 becomes 300 x 225,
    // and 1200 x 1600 becomes 300 x 400.
    EXPECT_EQ(a.width, 300);
    EXPECT_EQ(a.height, 225);
    EXPECT_EQ(b.width, 300);
    EXPECT_EQ(b.height, 400);
    // The colour can be compared exactly because this picture is PNG on both sides; the other one
    // came from a lossy JPEG.
    EXPECT_EQ(PixelAt(b, 150, 200), RGB(10, 200, 10));
}

// A cancel answered in the middle of the first target: the target ends with 14, no further
// target runs, and the post-processing follows the window's answers.
TEST_F(BatchRunTest, ReplyingZeroToTheSecondActionOfTheFirstTargetStopsTheRun)
{
    struct Case {
        const char* name;
        bool keepsReplyingZero; // a cancelled progress dialog answers 0 from then on
        std::vector<UINT> postProcessing;
        int postProcessCalls;
    };
    // The target loop is cut at the same place in both cases. They differ in what post-processing
    // is told: with 0 throughout its action is not called and the phase fails; with 1 again the
    // action runs, though nothing was collected.
    const Case cases[] = {
        { "cancelled", true,
            { BATCH_MSG_POSTPROCESSING_BEGINS, BATCH_MSG_POSTPROCESS_ACTION_BEGINS, BATCH_MSG_POSTPROCESS_ACTION_ENDS,
                BATCH_MSG_POSTPROCESSING_FAILED, BATCH_MSG_BATCH_ENDS },
            0 },
        { "one refusal", false,
            { BATCH_MSG_POSTPROCESSING_BEGINS, BATCH_MSG_POSTPROCESS_ACTION_BEGINS, BATCH_MSG_POSTPROCESS_ACTION_ENDS,
                BATCH_MSG_POSTPROCESSING_ENDS, BATCH_MSG_BATCH_ENDS },
            1 },
    };
    WriteImage(Root() / "in" / "a.jpg", 64, 48, RGB(1, 2, 3), IMAGE_FORMAT_JPEG);
    WriteImage(Root() / "in" / "b.jpg", 64, 48, RGB(1, 2, 3), IMAGE_FORMAT_JPEG);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            RecordingWindow window;
            RunFixture run(Root() / "out");
            CActionTarget* a = run.AddTarget(Root() / "in" / "a.jpg");
            CActionTarget* b = run.AddTarget(Root() / "in" / "b.jpg");
            bool cancelled = false;
            int actionBegins = 0;
            // The second action begin is the save of the first target. The counter moves on action
            // begins alone, as the message is tested first. After that the flag decides whether
            // the window goes on answering 0.
            window.reply = [&](const RecordedMessage& m, const std::vector<RecordedMessage>&) -> LRESULT {
                if (m.message == BATCH_MSG_ACTION_BEGINS && ++actionBegins == 2) {
                    cancelled = true;
                    return 0;
                }
                return (cancelled && c.keepsReplyingZero) ? 0 : 1;
            };
            ASSERT_TRUE(run.batch->Start(TRUE, run.stack.get(), window.Handle()));
            window.RunUntilBatchEnds();
            run.batch->Join();

            // The refused save has a begin without an end, and the target's end at index 5 carries
            // the cancel code.
            std::vector<UINT> expected { BATCH_MSG_BATCH_BEGINS, BATCH_MSG_TARGET_BEGINS, BATCH_MSG_ACTION_BEGINS,
                BATCH_MSG_ACTION_ENDS, BATCH_MSG_ACTION_BEGINS, BATCH_MSG_TARGET_ENDS };
            append(expected, c.postProcessing);
            ASSERT_EQ(window.Numbers(), expected);
            EXPECT_EQ(window.messages[5].lParam, RESULT_USER_CANCELLED);
            // Unlike a refused image action, a refused post-process action does get its end
            // message, here at index 8 with the cancel code.
            EXPECT_EQ(window.messages[8].lParam, c.keepsReplyingZero ? RESULT_USER_CANCELLED : 0);
            if (c.keepsReplyingZero) {
                EXPECT_EQ(window.messages[9].wParam, WPARAM(run.post.get()));
            }
            EXPECT_EQ(run.post->postProcessCalls, c.postProcessCalls);
            EXPECT_TRUE(run.post->GetCollected().empty());
            EXPECT_EQ(run.batch->GetFailures().at(a), RESULT_USER_CANCELLED);
            EXPECT_EQ(run.batch->GetSuccessCount(), 0);
            // The second target was not begun, so it has no number.
            EXPECT_EQ(b->GetIndex(), 0);
            // The resize had run, but the file is written by the save, which was refused. Both
            // cases share the out folder, so this would also catch a file left by the first.
            EXPECT_FALSE(fs::exists(Root() / "out" / "a.png"));
            // The fixture and the batch still hold both targets, so a count above zero would mean
            // one release too many.
            EXPECT_EQ(run.lifetimes.targets, 0);
        }
    }
}

TEST_F(BatchRunTest, AnUnreadableSourceFailsAtTheFirstImageActionAndTheNextTargetStillRuns)
{
    WriteText(Root() / "in" / "broken.jpg", "this is no picture");
    WriteImage(Root() / "in" / "good.png", 40, 30, RGB(9, 9, 9), IMAGE_FORMAT_PNG);
    RecordingWindow window;
    RunFixture run(Root() / "out");
    CActionTarget* broken = run.AddTarget(Root() / "in" / "broken.jpg");
    CActionTarget* good = run.AddTarget(Root() / "in" / "good.png");
    ASSERT_TRUE(run.batch->Start(TRUE, run.stack.get(), window.Handle()));
    window.RunUntilBatchEnds();
    run.batch->Join();

    // The bad target takes four messages: its begin, the resize's pair and its end. Save and
    // post-process action are not announced for it, and the good target then sends its full eight.
    std::vector<UINT> expected { BATCH_MSG_BATCH_BEGINS, BATCH_MSG_TARGET_BEGINS, BATCH_MSG_ACTION_BEGINS,
        BATCH_MSG_ACTION_ENDS, BATCH_MSG_TARGET_ENDS };
    append(expected, perTarget(3));
    append(expected, { BATCH_MSG_POSTPROCESSING_BEGINS, BATCH_MSG_POSTPROCESS_ACTION_BEGINS,
                         BATCH_MSG_POSTPROCESS_ACTION_ENDS, BATCH_MSG_POSTPROCESSING_ENDS, BATCH_MSG_BATCH_ENDS });
    ASSERT_EQ(window.Numbers(), expected);
    EXPECT_EQ(window.messages[2].wParam, WPARAM(run.resize.get()));
    // The same code appears twice, for the action that failed and for its target.
    EXPECT_EQ(window.messages[3].lParam, RESULT_INVALID_FILE);
    EXPECT_EQ(window.messages[4].lParam, RESULT_INVALID_FILE);
    EXPECT_EQ(run.batch->GetFailures().size(), 1u);
    EXPECT_EQ(run.batch->GetFailures().at(broken), RESULT_INVALID_FILE);
    EXPECT_EQ(run.batch->GetSuccessCount(), 1);
    EXPECT_EQ(broken->GetIndex(), 1);
    // The failed target used up number 1, so the good one is 2.
    EXPECT_EQ(good->GetIndex(), 2);
    EXPECT_EQ(run.post->collectedAtPostProcess, std::vector<std::u16string> { U(Root() / "out" / "good.png") });
    EXPECT_FALSE(fs::exists(Root() / "out" / "broken.png"));
    EXPECT_TRUE(fs::exists(Root() / "out" / "good.png"));
}

TEST_F(BatchRunTest, ABatchWithoutTargetsStillPostProcesses)
{
    RecordingWindow window;
    RunFixture run(Root() / "out");
    ASSERT_TRUE(run.batch->Start(TRUE, run.stack.get(), window.Handle()));
    window.RunUntilBatchEnds();
    run.batch->Join();
    // With no targets the loop sends nothing between the batch's begin and post-processing, whose
    // action is called once with an empty collection.
    EXPECT_EQ(window.Numbers(),
        (std::vector<UINT> { BATCH_MSG_BATCH_BEGINS, BATCH_MSG_POSTPROCESSING_BEGINS, BATCH_MSG_POSTPROCESS_ACTION_BEGINS,
            BATCH_MSG_POSTPROCESS_ACTION_ENDS, BATCH_MSG_POSTPROCESSING_ENDS, BATCH_MSG_BATCH_ENDS }));
    EXPECT_EQ(run.post->postProcessCalls, 1);
    EXPECT_TRUE(run.post->collectedAtPostProcess.empty());
}

TEST_F(BatchRunTest, RefusingTheSecondOfThreeTargetsLeavesTheRestUnrunButPostProcesses)
{
    for (const char* name : { "1.png", "2.png", "3.png" })
        WriteImage(Root() / "in" / name, 8, 8, RGB(5, 6, 7), IMAGE_FORMAT_PNG);
    RecordingWindow window;
    RunFixture run(Root() / "out");
    CActionTarget* t1 = run.AddTarget(Root() / "in" / "1.png");
    CActionTarget* t2 = run.AddTarget(Root() / "in" / "2.png");
    CActionTarget* t3 = run.AddTarget(Root() / "in" / "3.png");
    // Only the second target's begin is answered 0. Post-processing gets 1 again, so it can
    // deliver what the first target produced.
    window.reply = [&](const RecordedMessage& m, const std::vector<RecordedMessage>&) -> LRESULT {
        return (m.message == BATCH_MSG_TARGET_BEGINS && m.wParam == WPARAM(t2)) ? 0 : 1;
    };
    ASSERT_TRUE(run.batch->Start(TRUE, run.stack.get(), window.Handle()));
    window.RunUntilBatchEnds();
    run.batch->Join();
    std::vector<UINT> expected { BATCH_MSG_BATCH_BEGINS };
    append(expected, perTarget(3));
    // A refused target leaves its begin and nothing more, not even an end, and the third is not
    // announced.
    append(expected, { BATCH_MSG_TARGET_BEGINS, BATCH_MSG_POSTPROCESSING_BEGINS, BATCH_MSG_POSTPROCESS_ACTION_BEGINS,
                         BATCH_MSG_POSTPROCESS_ACTION_ENDS, BATCH_MSG_POSTPROCESSING_ENDS, BATCH_MSG_BATCH_ENDS });
    EXPECT_EQ(window.Numbers(), expected);
    EXPECT_EQ(t1->GetIndex(), 1);
    // A number is given after the begin has been accepted, so the refused target still has 0.
    EXPECT_EQ(t2->GetIndex(), 0);
    EXPECT_EQ(t3->GetIndex(), 0);
    EXPECT_EQ(run.post->collectedAtPostProcess.size(), 1u);
}

TEST_F(BatchRunTest, AReplyOfZeroToTargetEndsStopsTheTargetLoop)
{
    for (const char* name : { "1.png", "2.png" })
        WriteImage(Root() / "in" / name, 8, 8, RGB(5, 6, 7), IMAGE_FORMAT_PNG);
    RecordingWindow window;
    RunFixture run(Root() / "out");
    run.AddTarget(Root() / "in" / "1.png");
    CActionTarget* second = run.AddTarget(Root() / "in" / "2.png");
    // The reply to a target's end counts as well. It comes too late to change that target, which
    // remains a success, but it keeps the next one from starting.
    window.reply = [&](const RecordedMessage& m, const std::vector<RecordedMessage>&) -> LRESULT {
        return m.message == BATCH_MSG_TARGET_ENDS ? 0 : 1;
    };
    ASSERT_TRUE(run.batch->Start(TRUE, run.stack.get(), window.Handle()));
    window.RunUntilBatchEnds();
    run.batch->Join();
    EXPECT_EQ(second->GetIndex(), 0);
    EXPECT_EQ(run.batch->GetSuccessCount(), 1);
    EXPECT_EQ(window.Numbers().back(), BATCH_MSG_BATCH_ENDS);
}

TEST_F(BatchRunTest, AddingATargetTwiceIsRefusedAndHeldOnce)
{
    auto batch = RefPtr<CActionTargetBatch>::Adopt(new CActionTargetBatch);
    auto target = RefPtr<CImageFileTarget>::Adopt(new CImageFileTarget(u"x.jpg"));
    EXPECT_EQ(batch->AddTarget(target.get()), 0);
    EXPECT_EQ(batch->AddTarget(target.get()), RESULT_TARGET_EXISTS);
    // Null gets the same code as a duplicate and leaves the count of targets as it was.
    EXPECT_EQ(batch->AddTarget(nullptr), RESULT_TARGET_EXISTS);
    // One reference for the test and one for the batch; the refused second call must not add
    // another.
    EXPECT_EQ(target->ReferenceCount(), 2);
    EXPECT_EQ(batch->GetTargetCount(), 1);
    EXPECT_EQ(batch->GetTarget(0), target.get());
    EXPECT_EQ(batch->GetTarget(1), nullptr);
}

TEST_F(BatchRunTest, AThreadThatCannotStartIsReportedAndSendsNothing)
{
    {
        RecordingWindow window;
        RunFixture run(Root() / "out");
        run.AddTarget(Root() / "in" / "a.png");
        // Meant for the first Start below. The second is refused with a null stack, and the third
        // succeeds, so the forced failure does not stick.
        FailNextBatchThreadStartForTesting();
        EXPECT_FALSE(run.batch->Start(TRUE, run.stack.get(), window.Handle()));
        EXPECT_FALSE(run.batch->Start(TRUE, nullptr, window.Handle()));
        run.batch->Join(); // nothing to wait for
        MSG msg;
        // PeekMessage delivers messages sent from other threads as a side effect, so anything a
        // worker had sent would be recorded here. PM_NOREMOVE leaves the queue alone.
        PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
        EXPECT_TRUE(window.messages.empty());
        // A running worker keeps the batch alive, so a start that fails must give back whatever
        // reference was taken for it.
        EXPECT_EQ(run.batch->ReferenceCount(), 1);
        std::vector<std::string> lines = LogLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("ERROR: Batch: Failed to start"), std::string::npos) << lines.back();
        // A later start works.
        ASSERT_TRUE(run.batch->Start(TRUE, run.stack.get(), window.Handle()));
        window.RunUntilBatchEnds();
        run.batch->Join();
        EXPECT_EQ(window.Numbers().front(), BATCH_MSG_BATCH_BEGINS);
    }
}

TEST_F(BatchRunTest, EveryObjectIsReleasedOnceEvenWhenTheStarterLetsGoAtOnce)
{
    WriteImage(Root() / "in" / "a.png", 20, 10, RGB(1, 1, 1), IMAGE_FORMAT_PNG);
    // Outside the scope, because the last releases may come from the worker after the scope has
    // closed.
    Lifetimes lifetimes;
    RecordingWindow window;
    {
        auto stack = RefPtr<CActionStack>::Adopt(new CActionStack);
        auto batch = RefPtr<CActionTargetBatch>::Adopt(new CActionTargetBatch);
        for (int i = 0; i < 2; ++i) {
            auto action = RefPtr<TestImageAction>::Adopt(new TestImageAction(&lifetimes));
            stack->InsertAction(action.get(), -1);
        }
        auto post = RefPtr<TestPostProcessAction>::Adopt(new TestPostProcessAction(&lifetimes));
        stack->InsertAction(post.get(), -1);
        // Leaves the stack as the only holder of this action before the run begins.
        post = RefPtr<TestPostProcessAction>();
        for (int i = 0; i < 3; ++i) {
            auto target = RefPtr<CActionTarget>::Adopt(new CountedImageTarget(U(Root() / "in" / "a.png"), &lifetimes));
            batch->AddTarget(target.get());
        }
        // The worker needs its own hold on the batch, and through it on the stack and the targets,
        // or they would be destroyed when the local handles go.
        ASSERT_TRUE(batch->Start(TRUE, stack.get(), window.Handle()));
        // The starter drops both at once, while the worker runs.
    }
    window.RunUntilBatchEnds();
    // No batch handle is left to Join, and the final releases can come after the last message, so
    // the counters are polled for up to 2000 x 5 ms = 10 seconds. Three actions are two image
    // actions and one post-process action; a total above 3 would show a double release.
    for (int i = 0; i < 2000 && (lifetimes.targets < 3 || lifetimes.actions < 3); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(lifetimes.targets, 3);
    EXPECT_EQ(lifetimes.actions, 3);
    EXPECT_EQ(window.Numbers().back(), BATCH_MSG_BATCH_ENDS);
}

TEST_F(BatchRunTest, ReleasedExactlyOnceAfterACancelledRun)
{
    WriteImage(Root() / "in" / "a.png", 20, 10, RGB(1, 1, 1), IMAGE_FORMAT_PNG);
    Lifetimes lifetimes;
    RecordingWindow window;
    // Everything after the batch's own begin is refused: the first target before its actions, then
    // the post-process action.
    window.reply = [](const RecordedMessage& m, const std::vector<RecordedMessage>&) -> LRESULT {
        return m.message == BATCH_MSG_BATCH_BEGINS ? 1 : 0;
    };
    {
        auto stack = RefPtr<CActionStack>::Adopt(new CActionStack);
        auto batch = RefPtr<CActionTargetBatch>::Adopt(new CActionTargetBatch);
        auto image = RefPtr<TestImageAction>::Adopt(new TestImageAction(&lifetimes));
        auto post = RefPtr<TestPostProcessAction>::Adopt(new TestPostProcessAction(&lifetimes));
        stack->InsertAction(image.get(), -1);
        stack->InsertAction(post.get(), -1);
        for (int i = 0; i < 2; ++i) {
            auto target = RefPtr<CActionTarget>::Adopt(new CountedImageTarget(U(Root() / "in" / "a.png"), &lifetimes));
            batch->AddTarget(target.get());
        }
        ASSERT_TRUE(batch->Start(TRUE, stack.get(), window.Handle()));
        window.RunUntilBatchEnds();
        batch->Join();
        EXPECT_EQ(post->postProcessCalls, 0);
        EXPECT_TRUE(image->seen.empty());
        // The worker has let go of the batch. The stack counts 2, the test's handle and the
        // batch's, since the batch keeps its stack until it is destroyed itself.
        EXPECT_EQ(batch->ReferenceCount(), 1);
        EXPECT_EQ(stack->ReferenceCount(), 2);
    }
    EXPECT_EQ(lifetimes.targets, 2);
    EXPECT_EQ(lifetimes.actions, 2);
    // The target begin has no partner because it was refused, while the post-process action still
    // gets both of its messages.
    EXPECT_EQ(window.Numbers(),
        (std::vector<UINT> { BATCH_MSG_BATCH_BEGINS, BATCH_MSG_TARGET_BEGINS, BATCH_MSG_POSTPROCESSING_BEGINS,
            BATCH_MSG_POSTPROCESS_ACTION_BEGINS, BATCH_MSG_POSTPROCESS_ACTION_ENDS, BATCH_MSG_POSTPROCESSING_FAILED,
            BATCH_MSG_BATCH_ENDS }));
}

// Pictures are loaded ahead only for stacks that decode them, and none is left held by a target
// once the loop is over: not when the actions never took it, not when the run was cancelled.
TEST_F(BatchRunTest, NoPictureLoadedAheadOutlivesTheTargetLoop)
{
    for (const char* name : { "1.png", "2.png", "3.png", "4.png" })
        WriteImage(Root() / "in" / name, 16, 8, RGB(5, 6, 7), IMAGE_FORMAT_PNG);
    struct Case {
        const char* name;
        bool inProcess;       // an in-process action that never loads the bitmap, else post-process only
        int cancelAtTarget;   // 1-based target whose "target begins" is refused; 0 for none
        bool expectAhead;     // whether the second target is being loaded when the first begins
    };
    const Case cases[] = {
        { "actions that never decode", true, 0, true },
        { "cancelled at the second target", true, 2, true },
        { "post-process actions only", false, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stack = RefPtr<CActionStack>::Adopt(new CActionStack);
        auto batch = RefPtr<CActionTargetBatch>::Adopt(new CActionTargetBatch);
        auto image = RefPtr<TestImageAction>::Adopt(new TestImageAction);
        auto post = RefPtr<TestPostProcessAction>::Adopt(new TestPostProcessAction);
        // Without this action the stack contains no image work, and so nothing to load pictures
        // ahead for.
        if (c.inProcess)
            stack->InsertAction(image.get(), -1);
        stack->InsertAction(post.get(), -1);
        std::vector<RefPtr<CImageFileTarget>> targets;
        for (const char* name : { "1.png", "2.png", "3.png", "4.png" }) {
            targets.push_back(RefPtr<CImageFileTarget>::Adopt(new CImageFileTarget(U(Root() / "in" / name))));
            ASSERT_EQ(batch->AddTarget(targets.back().get()), 0);
        }
        bool secondAheadAtFirst = false;
        RecordingWindow window;
        window.reply = [&](const RecordedMessage& m, const std::vector<RecordedMessage>&) -> LRESULT {
            if (m.message != BATCH_MSG_TARGET_BEGINS)
                return 1;
            // Asked while the worker waits for this reply, so it cannot take the picture
            // meanwhile. True here means that loading ahead starts before the first target is
            // announced.
            if (m.wParam == WPARAM(targets[0].get()))
                secondAheadAtFirst = targets[1]->HasPrefetch();
            // The case counts targets from 1 and the vector from 0, so 2 means targets[1]. The
            // test for more than 0 must come first, as 0 would give an index far out of range.
            return (c.cancelAtTarget > 0 && m.wParam == WPARAM(targets[std::size_t(c.cancelAtTarget - 1)].get())) ? 0 : 1;
        };
        ASSERT_TRUE(batch->Start(stack.get(), window.Handle()));
        window.RunUntilBatchEnds();
        batch->Join();
        EXPECT_EQ(secondAheadAtFirst, c.expectAhead);
        for (const auto& target : targets)
            EXPECT_FALSE(target->HasPrefetch()) << Utf16ToUtf8(target->GetSourcePath());
    }
}

// Pictures whose header does not tell their size (here an application segment pushes the JPEG
// frame header past what the sniff reads) count at the whole budget: only one is loaded ahead.
TEST_F(BatchRunTest, PicturesOfUnknownSizeAreLoadedAheadOneAtATime)
{
    std::vector<std::string> names = { "1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg" };
    fs::create_directories(Root() / "known");
    for (const std::string& name : names)
        WriteImage(Root() / "known" / name, 16, 8, RGB(5, 6, 7), IMAGE_FORMAT_JPEG);
    fs::create_directories(Root() / "unknown");
    // The same pictures again with filler put in, so the place of the frame header is the one
    // thing that differs between the folders.
    for (const std::string& name : names) {
        std::ifstream in(Root() / "known" / name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A JPEG segment's length includes its own two bytes but not the marker, so a length of
        // 40000 needs 40000 - 2 bytes of filler.
        std::string segment = "\xFF\xEF\x9C\x40" + std::string(40000 - 2, 'x');
        // Offset 2 is just behind the start-of-image marker, where a segment may stand. Each
        // segment is 40002 bytes, so two of them push the frame header back by 80004.
        bytes.insert(2, segment + segment);
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a batch opens it.
        std::ofstream(Root() / "unknown" / name, std::ios::binary) << bytes;
    }
    for (const char* folder : { "known", "unknown" }) {
        SCOPED_TRACE(folder);
        ImageFileInfo info;
        // The query succeeds for the unknown files too; it reports a width of 0, which is checked
        // at the end.
        ASSERT_EQ(GetImageFileInfo((Root() / folder / "1.jpg").string(), &info), IMAGING_SUCCESS);
        auto stack = RefPtr<CActionStack>::Adopt(new CActionStack);
        auto batch = RefPtr<CActionTargetBatch>::Adopt(new CActionTargetBatch);
        auto image = RefPtr<TestImageAction>::Adopt(new TestImageAction);
        stack->InsertAction(image.get(), -1);
        std::vector<RefPtr<CImageFileTarget>> targets;
        for (const std::string& name : names) {
            targets.push_back(RefPtr<CImageFileTarget>::Adopt(new CImageFileTarget(U(Root() / folder / name))));
            ASSERT_EQ(batch->AddTarget(targets.back().get()), 0);
        }
        // No count can be -1, so this value would reveal that the first target's begin was not
        // seen.
        int aheadAtFirst = -1;
        RecordingWindow window;
        window.reply = [&](const RecordedMessage& m, const std::vector<RecordedMessage>&) -> LRESULT {
            // Counted before the worker gets its reply and moves on, so what it has loaded ahead
            // for later targets is still in place.
            if (m.message == BATCH_MSG_TARGET_BEGINS && m.wParam == WPARAM(targets[0].get()))
                aheadAtFirst = int(std::count_if(targets.begin(), targets.end(), [](const auto& t) { return t->HasPrefetch(); }));
            return 1;
        };
        ASSERT_TRUE(batch->Start(stack.get(), window.Handle()));
        window.RunUntilBatchEnds();
        batch->Join();
        // Small pictures of known size: all the others at once; of unknown size: one.
        EXPECT_EQ(aheadAtFirst, std::string(folder) == "known" ? 4 : 1);
        EXPECT_EQ(info.width, std::string(folder) == "known" ? 16 : 0);
    }
}

// The starter may wait for the worker while the worker still needs the starter's thread: Join
// serves the messages itself instead of deadlocking.
TEST_F(BatchRunTest, JoinOnTheNotifyThreadServesTheRunToItsEnd)
{
    WriteImage(Root() / "in" / "a.png", 20, 10, RGB(1, 1, 1), IMAGE_FORMAT_PNG);
    RecordingWindow window;
    RunFixture run(Root() / "out");
    run.AddTarget(Root() / "in" / "a.png");
    ASSERT_TRUE(run.batch->Start(TRUE, run.stack.get(), window.Handle()));
    // Nothing has served messages up to here, so the worker may be waiting for its first reply
    // when Join is called.
    run.batch->Join();
    EXPECT_EQ(window.Numbers().front(), BATCH_MSG_BATCH_BEGINS);
    EXPECT_EQ(window.Numbers().back(), BATCH_MSG_BATCH_ENDS);
    // 1 for the batch begin, 8 for one target with three actions, 5 from the start of
    // post-processing to the batch end.
    EXPECT_EQ(window.messages.size(), 1 + 8 + 5u);
    EXPECT_TRUE(fs::exists(Root() / "out" / "a.png"));
}

TEST_F(BatchRunTest, WithoutANotifyWindowTheRunGoesOnSilently)
{
    WriteImage(Root() / "in" / "a.png", 20, 10, RGB(1, 1, 1), IMAGE_FORMAT_PNG);
    RunFixture run(Root() / "out");
    run.AddTarget(Root() / "in" / "a.png");
    // With no window there is no reply that could refuse a step, and Join has no messages to
    // serve.
    ASSERT_TRUE(run.batch->Start(TRUE, run.stack.get(), nullptr));
    run.batch->Join();
    EXPECT_EQ(run.batch->GetSuccessCount(), 1);
    EXPECT_EQ(run.post->postProcessCalls, 1);
    EXPECT_TRUE(fs::exists(Root() / "out" / "a.png"));
}

// Each file's sync and rename run on behind the target loop (D172). Here the commits are held
// pending: the second target's source is the first target's output, so it must wait for that
// commit, not read the picture it replaces; the third target's file meets a folder made at its
// name after the save began, a failure known only after "target ends", which is told for that
// target before post-processing, logged, counted and kept from delivery. When post-processing
// begins every file saved is whole and in place, and no temporary file is left.
TEST_F(BatchRunTest, SavesArePutInPlaceBehindTheLoopAndALateFailureIsToldForItsTarget)
{
    const fs::path in = Root() / "in";
    // Sizes and colours all differ, so the second output shows which picture was read: 20 x 10
    // green is the new 1.png, 8 x 8 red the old one.
    WriteImage(in / "src.png", 20, 10, RGB(10, 200, 10), IMAGE_FORMAT_PNG);
    WriteImage(in / "1.png", 8, 8, RGB(200, 10, 10), IMAGE_FORMAT_PNG);  // replaced by the first target's output
    WriteImage(in / "blue.png", 6, 6, RGB(10, 10, 200), IMAGE_FORMAT_PNG);
    auto stack = RefPtr<CActionStack>::Adopt(new CActionStack);
    auto save = RefPtr<CAction>::Adopt(CreateActionByType(u"builtin__savefile"));
    auto post = RefPtr<TestPostProcessAction>::Adopt(new TestPostProcessAction);
    save->SetPropertyString(u"destfolder", U(in));
    // The files are named by the target's number in the batch: 1.png, 2.png and 3.png. As they go
    // into the source folder, the first one lands on the second target's source.
    save->SetPropertyString(u"filenametemplate", u"%b");
    save->SetPropertyInt(u"destfiletype", IMAGE_TYPE_PNG);
    ASSERT_EQ(stack->InsertAction(save.get(), -1), 0);
    ASSERT_EQ(stack->InsertAction(post.get(), -1), 0);
    auto batch = RefPtr<CActionTargetBatch>::Adopt(new CActionTargetBatch);
    std::vector<RefPtr<CImageFileTarget>> targets;
    for (const char* name : { "src.png", "1.png", "blue.png" }) {
        targets.push_back(RefPtr<CImageFileTarget>::Adopt(new CImageFileTarget(U(in / name))));
        ASSERT_EQ(batch->AddTarget(targets.back().get()), 0);
    }

    // Lives outside the reply function, because it is started in one message and joined in a later
    // one. It has to be joined before it is destroyed, or the program would be terminated.
    std::thread releaser;
    // An action's end names the action but not its target, so the target is remembered from its
    // begin.
    WPARAM running = 0;
    BatchLateFailure told;
    WPARAM toldFor = 0;
    std::vector<std::string> namesAtPostProcessing;
    ImageBitmap secondOutput;
    RecordingWindow window;
    // The commits are held from before the start, let go 100 ms after the second target begins,
    // held again when the third begins, and let go for good once the third has been saved and its
    // name blocked.
    window.reply = [&](const RecordedMessage& m, const std::vector<RecordedMessage>&) -> LRESULT {
        if (m.message == BATCH_MSG_TARGET_BEGINS)
            running = m.wParam;
        if (m.message == BATCH_MSG_TARGET_BEGINS && m.wParam == WPARAM(targets[1].get())) {
            // Let go later, from elsewhere: a target that did not wait reads the old picture meanwhile.
            releaser = std::thread([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                HoldOverlappedCommitsForTesting(false);
            });
        } else if (m.message == BATCH_MSG_TARGET_BEGINS && m.wParam == WPARAM(targets[2].get())) {
            // Joined first so that its release is over before the new hold. The other way round, a
            // slow releaser could undo the hold and let the third file be put in place too early.
            releaser.join();
            HoldOverlappedCommitsForTesting(true);
        } else if (m.message == BATCH_MSG_ACTION_ENDS && m.wParam == WPARAM(save.get()) &&
                   running == WPARAM(targets[2].get())) {
            // The save has reported success and its commit is still pending. The folder must be
            // there before the hold ends, or the rename would succeed.
            fs::create_directory(in / "3.png");
            HoldOverlappedCommitsForTesting(false);
        } else if (m.message == BATCH_MSG_TARGET_SAVE_FAILED) {
            // Copied as a whole, since the pointer is relied on only while the message is being
            // answered.
            told = *reinterpret_cast<const BatchLateFailure*>(m.lParam);
            toldFor = m.wParam;
        } else if (m.message == BATCH_MSG_POSTPROCESSING_BEGINS) {
            // The worker waits for this reply, so the folder is seen exactly as post-processing
            // would find it.
            for (auto& entry : fs::directory_iterator(in))
                namesAtPostProcessing.push_back(entry.path().filename().string());
            EXPECT_EQ(LoadImageFile((in / "2.png").string(), &secondOutput), IMAGING_SUCCESS);
        }
        return 1;
    };
    // Set before Start, or the first file could be put in place before the second target begins
    // and the wait would not be tested.
    HoldOverlappedCommitsForTesting(true);
    ASSERT_TRUE(batch->Start(stack.get(), window.Handle()));
    window.RunUntilBatchEnds();
    batch->Join();
    // Let go once more in case the run ended before the third save did it, since the hold would
    // otherwise outlast this test.
    HoldOverlappedCommitsForTesting(false);
    if (releaser.joinable())
        releaser.join();

    // Two actions make 6 messages per target, so 1 + 3 x 6 + 6 = 25 in all. The late failure
    // stands after the last target's end and before post-processing begins.
    std::vector<UINT> expected { BATCH_MSG_BATCH_BEGINS };
    for (int t = 0; t < 3; ++t)
        append(expected, perTarget(2));
    append(expected, { BATCH_MSG_TARGET_SAVE_FAILED, BATCH_MSG_POSTPROCESSING_BEGINS, BATCH_MSG_POSTPROCESS_ACTION_BEGINS,
                         BATCH_MSG_POSTPROCESS_ACTION_ENDS, BATCH_MSG_POSTPROCESSING_ENDS, BATCH_MSG_BATCH_ENDS });
    EXPECT_EQ(window.Numbers(), expected);
    for (const RecordedMessage& m : window.messages) {
        if (m.message == BATCH_MSG_TARGET_ENDS) {
            // This includes the third target: its failure was not yet known when it ended.
            EXPECT_EQ(m.lParam, 0) << "each target ended before its commit";
        }
    }

    EXPECT_EQ(toldFor, WPARAM(targets[2].get()));
    EXPECT_EQ(told.action, save.get());
    EXPECT_EQ(told.code, RESULT_FILE_SAVE_FAILED);
    EXPECT_TRUE(told.newlyFailed);
    // Searching backwards from position 0 can match at the start alone, so this tests for a
    // prefix.
    EXPECT_EQ(told.reason.rfind(U("cannot write " + (in / "3.png").string() + ": "), 0), 0u) << N(told.reason);
    // The fixed words take 13 characters before the path and 2 behind it, 15 in all. More than 16
    // beyond the path means that a cause follows them.
    EXPECT_GT(told.reason.size(), (in / "3.png").string().size() + 16);
    // The third target ended with 0 but no longer counts as a success: it has moved to the
    // failures with the save's code.
    EXPECT_EQ(batch->GetSuccessCount(), 2);
    ASSERT_EQ(batch->GetFailures().size(), 1u);
    EXPECT_EQ(batch->GetFailures().begin()->first, targets[2].get());
    EXPECT_EQ(batch->GetFailures().begin()->second, RESULT_FILE_SAVE_FAILED);
    const std::vector<std::string> lines = LogLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.rfind("ERROR: Failed to save image " + (in / "3.png").string() + ": ", 0) == 0;
    }));
    EXPECT_EQ(post->collectedAtPostProcess, (std::vector<std::u16string> { U(in / "1.png"), U(in / "2.png") }));

    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(namesAtPostProcessing.begin(), namesAtPostProcessing.end());
    // The three sources and outputs share the name 1.png, and 3.png is the folder that blocked the
    // save. A sixth name would be a temporary file left behind.
    EXPECT_EQ(namesAtPostProcessing, (std::vector<std::string> { "1.png", "2.png", "3.png", "blue.png", "src.png" }));
    // The stack has no resize, so the first source's size and colour pass through 1.png unchanged
    // into 2.png.
    EXPECT_EQ(secondOutput.width, 20);
    EXPECT_EQ(secondOutput.height, 10);
    EXPECT_EQ(PixelAt(secondOutput, 5, 5), RGB(10, 200, 10));
    EXPECT_TRUE(fs::is_directory(in / "3.png"));
}


// A late failure of a picture that is not the last one collected (the commits of a, b and c are
// held until c is saved, and a's name is then taken by a folder): only a is kept from delivery,
// and each picture keeps the references it had, so none is released twice nor kept for ever.
TEST_F(BatchRunTest, ALateFailureKeepsOnlyItsOwnPictureFromDeliveryAndTheOthersIntact)
{
    const fs::path in = Root() / "in";
    for (const char* name : { "a.png", "b.png", "c.png" })
        WriteImage(in / name, 20, 10, RGB(10, 200, 10), IMAGE_FORMAT_PNG);
    RunFixture run(Root() / "out");
    fs::create_directories(Root() / "out");
    for (const char* name : { "a.png", "b.png", "c.png" })
        run.AddTarget(in / name);

    std::vector<long> referencesAtPostProcessing;
    RecordingWindow window;
    window.reply = [&](const RecordedMessage& m, const std::vector<RecordedMessage>& before) -> LRESULT {
        // The save's end comes once per target, so the target begins seen so far tell which one it
        // is: three mean c.
        const bool savingLast = m.message == BATCH_MSG_ACTION_ENDS && m.wParam == run.W(run.save.get())
            && std::count_if(before.begin(), before.end(),
                   [](const RecordedMessage& b) { return b.message == BATCH_MSG_TARGET_BEGINS; }) == 3;
        if (savingLast) {
            // At this point all three are saved and none is in place. The folder takes a's name
            // alone, so b and c can still be renamed.
            fs::create_directory(Root() / "out" / "a.png");
            HoldOverlappedCommitsForTesting(false);
        } else if (m.message == BATCH_MSG_POSTPROCESSING_BEGINS) {
            // Read while the worker waits: a has already been taken out of the delivery, and the
            // post-process action has not yet released b and c.
            for (const RefPtr<CActionTarget>& target : run.targets)
                referencesAtPostProcessing.push_back(target->ReferenceCount());
        }
        return 1;
    };
    HoldOverlappedCommitsForTesting(true);
    ASSERT_TRUE(run.batch->Start(run.stack.get(), window.Handle()));
    window.RunUntilBatchEnds();
    run.batch->Join();
    HoldOverlappedCommitsForTesting(false);

    ASSERT_EQ(run.batch->GetFailures().size(), 1u);
    EXPECT_EQ(run.batch->GetFailures().begin()->first, run.targets[0].get());
    EXPECT_EQ(run.post->collectedAtPostProcess,
        (std::vector<std::u16string> { U(Root() / "out" / "b.png"), U(Root() / "out" / "c.png") }));
    // The test's own, the batch's, and the post-process action's for those it delivers.
    EXPECT_EQ(referencesAtPostProcessing, (std::vector<long> { 2, 3, 3 }));
    // Once the run is over the post-process action holds none of them, so a, b and c are alike
    // again: the fixture's reference and the batch's.
    for (const RefPtr<CActionTarget>& target : run.targets)
        EXPECT_EQ(target->ReferenceCount(), 2) << N(target->GetDisplayName());
}

}
