/*
 * Exercises a stack of batch actions in two ways: as a container that keeps order, references and
 * back links, and as the runner that takes one target through its actions. RunInProcess does the
 * image work and also hands finished targets to the post-process actions, so it has to come before
 * RunPostProcess where deliveries matter. A recording window logs the messages of a run, and its
 * replies decide whether the run goes on: 1 to continue, 0 to refuse. Reference counts are
 * compared with exact numbers, so an extra handle held by a test changes the expected value.
 */
#include "EngineTestSupport.h"

#include "engine/ActionRegistry.h"
#include "engine/ActionStack.h"
#include "engine/BatchMessages.h"
#include "engine/LogFile.h"
#include "engine/ResultCodes.h"

using namespace enginetest;

namespace {

// Takes over the reference a new object is born with instead of adding one, so a fresh object
// counts 1, and 2 once a stack holds it as well.
template <typename T> RefPtr<T> adopt(T* object) { return RefPtr<T>::Adopt(object); }

// An action that reports progress while it works.
class ProgressAction : public TestImageAction {
public:
    // Reaches the stack through the link set on insertion, so the action must be in a stack before
    // it runs. The reply is recorded but not obeyed: the work goes on after a false too.
    int Process(CActionTarget* target) override
    {
        answers.push_back(GetStack()->ReportProgress(u"Working", this, 1, 3));
        return TestImageAction::Process(target);
    }
    std::vector<bool> answers;
};

class ProgressPostAction : public TestPostProcessAction {
public:
    // The same probe for the second phase. Empty text and 2 of 5, against "Working" and 1 of 3,
    // let the two reports be told apart.
    int PostProcess() override
    {
        answers.push_back(GetStack()->ReportProgress(u"", this, 2, 5));
        return TestPostProcessAction::PostProcess();
    }
    std::vector<bool> answers;
};

// Takes no references, so the counts under test stay as they are while a whole order is compared
// at once.
std::vector<CAction*> actionsOf(const CActionStack& stack)
{
    std::vector<CAction*> out;
    for (int i = 0; i < stack.GetActionCount(); ++i)
        out.push_back(stack.GetAction(i));
    return out;
}

TEST(ActionStack, InsertMovesAppendsAndRefusesBadPositions)
{
    auto stack = adopt(new CActionStack);
    std::vector<RefPtr<TestImageAction>> a;
    for (int i = 0; i < 4; ++i)
        a.push_back(adopt(new TestImageAction));
    // Position -1 appends.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(stack->InsertAction(a[i].get(), -1), 0);
    EXPECT_EQ(a[0]->GetStack(), stack.get());
    EXPECT_EQ(a[0]->ReferenceCount(), 2);

    // Moving the one at position 2 to the front keeps the count and the references.
    EXPECT_EQ(stack->InsertAction(a[2].get(), 0), 0);
    EXPECT_EQ(actionsOf(*stack), (std::vector<CAction*> { a[2].get(), a[0].get(), a[1].get() }));
    EXPECT_EQ(a[2]->ReferenceCount(), 2);

    // Position 10 is past the three actions present, so the new one lands at the end, index 3.
    // Inserting it again at 1 is a move, not a second entry: 2, 0, 1, 3 becomes 2, 3, 0, 1.
    EXPECT_EQ(stack->InsertAction(a[3].get(), 10), 0);
    EXPECT_EQ(stack->IndexOfAction(a[3].get()), 3);
    EXPECT_EQ(stack->InsertAction(a[3].get(), 1), 0);
    EXPECT_EQ(actionsOf(*stack), (std::vector<CAction*> { a[2].get(), a[3].get(), a[0].get(), a[1].get() }));

    // Below -1: refused, and an action that was in the stack is out of it.
    EXPECT_EQ(stack->InsertAction(a[3].get(), -2), RESULT_INVALID_INDEX);
    EXPECT_EQ(stack->IndexOfAction(a[3].get()), -1);
    // The test's own reference is what remains; the refused move has given back the stack's.
    EXPECT_EQ(a[3]->ReferenceCount(), 1);
    EXPECT_EQ(stack->GetActionCount(), 3);

    EXPECT_EQ(stack->RemoveAction(a[3].get()), RESULT_ACTION_NOT_FOUND);
    EXPECT_EQ(stack->RemoveAction(a[0].get()), 0);
    EXPECT_EQ(a[0]->ReferenceCount(), 1);
    EXPECT_EQ(a[0]->GetStack(), stack.get()); // left as it was
    // Two actions are left, and an index outside them on either side yields null.
    EXPECT_EQ(stack->GetAction(7), nullptr);
    EXPECT_EQ(stack->GetAction(-1), nullptr);
}

// The stack's reference may be the only one left: moving the action must not destroy it.
TEST(ActionStack, MovingAnActionWhoseOnlyHolderIsTheStackKeepsItAlive)
{
    Lifetimes lifetimes;
    auto stack = adopt(new CActionStack);
    auto first = adopt(new TestImageAction(&lifetimes));
    stack->InsertAction(first.get(), -1);
    // A plain pointer, because after the Release below the stack is the sole owner. It may be used
    // only as long as the stack holds the action.
    CAction* onlyInStack = new TestImageAction(&lifetimes);
    stack->InsertAction(onlyInStack, -1);
    onlyInStack->Release();
    ASSERT_EQ(onlyInStack->ReferenceCount(), 1);

    EXPECT_EQ(stack->InsertAction(onlyInStack, 0), 0);
    // Nothing destroyed yet: the count must not touch zero between leaving position 1 and entering
    // position 0.
    EXPECT_EQ(lifetimes.actions, 0);
    EXPECT_EQ(stack->GetAction(0), onlyInStack);
    EXPECT_EQ(onlyInStack->GetTypeKey(), u"test__image");
    stack = RefPtr<CActionStack>();
    // Dropping the stack destroys the action it alone held. The other one survives through the
    // test's handle, with its link cleared so that it does not dangle.
    EXPECT_EQ(lifetimes.actions, 1);
    EXPECT_EQ(first->GetStack(), nullptr);
}

TEST(ActionStack, DestructionClearsOnlyTheLinksThatPointToIt)
{
    auto action = adopt(new TestImageAction);
    auto older = adopt(new CActionStack);
    auto newer = adopt(new CActionStack);
    older->InsertAction(action.get(), -1);
    // The link has room for one stack, so this insertion takes it over from the older one. When
    // the older stack dies it must compare before clearing, or it would wipe a link that belongs
    // to the newer.
    newer->InsertAction(action.get(), -1);
    older = RefPtr<CActionStack>();
    EXPECT_EQ(action->GetStack(), newer.get());
    newer = RefPtr<CActionStack>();
    EXPECT_EQ(action->GetStack(), nullptr);
    EXPECT_EQ(action->ReferenceCount(), 1);
}

class StackRunTest : public ScratchTest { };

TEST_F(StackRunTest, AnUnreadableTargetStopsAtTheFirstImageActionAndIsNeverCollected)
{
    // The file exists but holds no picture, so the run starts normally and the error appears when
    // the resize needs the bitmap.
    WriteText(Root() / "bad.jpg", "no image here");
    auto stack = adopt(new CActionStack);
    auto resize = adopt(CreateActionByType(u"builtin__resizeimage"));
    auto save = adopt(new TestImageAction);
    auto post = adopt(new TestPostProcessAction);
    for (CAction* a : std::initializer_list<CAction*> { resize.get(), save.get(), post.get() })
        stack->InsertAction(a, -1);
    auto target = adopt(new CImageFileTarget(U(Root() / "bad.jpg")));
    RecordingWindow window;
    EXPECT_EQ(stack->RunInProcess(false, window.Handle(), target.get()), RESULT_INVALID_FILE);
    EXPECT_TRUE(save->seen.empty());
    EXPECT_TRUE(post->GetCollected().empty());
    // A failed action still gets its end message, with the code in lParam. The later actions are
    // not announced at all.
    EXPECT_EQ(window.Numbers(), (std::vector<UINT> { BATCH_MSG_ACTION_BEGINS, BATCH_MSG_ACTION_ENDS }));
    EXPECT_EQ(window.messages[1].lParam, RESULT_INVALID_FILE);
    // The stack keeps the window for the length of the run and forgets it afterwards.
    EXPECT_EQ(stack->GetNotifyWindow(), nullptr);
    // Why, for the window: the file and what is wrong with it.
    EXPECT_NE(stack->GetFailureReason().find(U(Root() / "bad.jpg")), std::u16string::npos) << N(stack->GetFailureReason());
}

// A post-process action's failure carries the last error it logged, in one line; the next
// action that succeeds leaves no reason behind.
TEST_F(StackRunTest, AFailedActionsReasonIsTheLastErrorItLogged)
{
    // Two errors are logged before the failure, so keeping the first or joining both would not
    // pass.
    class Refused : public TestPostProcessAction {
    public:
        int PostProcess() override
        {
            LogError(u"Deliver: first try: %s", u"busy");
            LogError(u"Deliver: the server said %s", u"550 no such folder");
            return RESULT_FTP_ERROR;
        }
    };
    auto stack = adopt(new CActionStack);
    auto refused = adopt(new Refused);
    stack->InsertAction(refused.get(), -1);
    EXPECT_EQ(stack->RunPostProcess(nullptr), RESULT_FTP_ERROR);
    EXPECT_EQ(stack->GetFailureReason(), u"Deliver: the server said 550 no such folder");
    stack->RemoveAction(refused.get());
    auto fine = adopt(new TestPostProcessAction);
    stack->InsertAction(fine.get(), -1);
    // Logged outside the run, so it must not turn up as the reason of the successful run that
    // follows.
    LogError(u"a line from before the run");
    EXPECT_EQ(stack->RunPostProcess(nullptr), RESULT_SUCCESS);
    EXPECT_EQ(stack->GetFailureReason(), u"");
}

TEST_F(StackRunTest, RefusingTheSecondActionStopsBeforeItButAfterTheFirstChangedTheImage)
{
    auto stack = adopt(new CActionStack);
    auto flip = adopt(CreateActionByType(u"builtin__flip"));
    auto second = adopt(new TestImageAction);
    stack->InsertAction(flip.get(), -1);
    stack->InsertAction(second.get(), -1);
    auto target = adopt(new CImageFileTarget(u"/nowhere/t.png"));
    auto bitmap = MakeBitmap(1, 2, RGB(0, 0, 0));
    // White on top of black in a picture 1 wide and 2 high. After the flip the white pixel is at y
    // 1, which proves that the first action had already changed the image.
    SetPixel(*bitmap, 0, 0, RGB(255, 255, 255));
    target->SetBitmap(std::move(bitmap));
    RecordingWindow window;
    // The list holds the messages before the current one. The flip's begin finds it empty and gets
    // 1; the second action's begin finds two messages there and gets 0.
    window.reply = [](const RecordedMessage& m, const std::vector<RecordedMessage>& before) -> LRESULT {
        return (m.message == BATCH_MSG_ACTION_BEGINS && !before.empty()) ? 0 : 1;
    };
    EXPECT_EQ(stack->RunInProcess(false, window.Handle(), target.get()), RESULT_USER_CANCELLED);
    EXPECT_TRUE(second->seen.empty());
    EXPECT_EQ(PixelAt(*target->GetBitmap(), 0, 1), RGB(255, 255, 255));
    // A refused image action gets no end message, so the sequence stops at its begin.
    EXPECT_EQ(window.Numbers(),
        (std::vector<UINT> { BATCH_MSG_ACTION_BEGINS, BATCH_MSG_ACTION_ENDS, BATCH_MSG_ACTION_BEGINS }));
}

TEST_F(StackRunTest, WithoutAWindowNothingIsSentAndThePreviewFlagStays)
{
    auto stack = adopt(new CActionStack);
    auto action = adopt(new TestImageAction);
    stack->InsertAction(action.get(), -1);
    auto target = adopt(new CImageFileTarget(u"/nowhere/t.png"));
    EXPECT_EQ(stack->RunInProcess(true, nullptr, target.get()), 0);
    EXPECT_TRUE(stack->IsPreview());
    EXPECT_EQ(action->seen.size(), 1u);
    // With no window to ask, a report answers true, meaning go on.
    EXPECT_TRUE(stack->ReportProgress(u"x", action.get(), 1, 2));
    // The flag is set by the run itself, so it lasts until the next run brings another value.
    EXPECT_EQ(stack->RunInProcess(false, nullptr, target.get()), 0);
    EXPECT_FALSE(stack->IsPreview());
}

TEST_F(StackRunTest, PostProcessingStopsAtTheFirstFailure)
{
    auto stack = adopt(new CActionStack);
    auto image = adopt(new TestImageAction);
    auto first = adopt(new TestPostProcessAction(nullptr, RESULT_FTP_ERROR));
    auto second = adopt(new TestPostProcessAction);
    stack->InsertAction(first.get(), -1);
    stack->InsertAction(image.get(), -1);
    stack->InsertAction(second.get(), -1);
    auto target = adopt(new CImageFileTarget(u"/nowhere/t.png"));
    // This run is what makes both post-process actions collect the target; without it there would
    // be nothing to release below.
    stack->RunInProcess(false, nullptr, target.get());
    EXPECT_EQ(first->GetCollected().size(), 1u);

    RecordingWindow window;
    EXPECT_EQ(stack->RunPostProcess(window.Handle()), RESULT_FTP_ERROR);
    EXPECT_EQ(window.Numbers(),
        (std::vector<UINT> { BATCH_MSG_POSTPROCESSING_BEGINS, BATCH_MSG_POSTPROCESS_ACTION_BEGINS,
            BATCH_MSG_POSTPROCESS_ACTION_ENDS, BATCH_MSG_POSTPROCESSING_FAILED }));
    // Message 1 announces the failing action, 2 carries its code, and 3 closes the phase by naming
    // the action that broke it.
    EXPECT_EQ(window.messages[1].wParam, WPARAM(first.get()));
    EXPECT_EQ(window.messages[2].lParam, RESULT_FTP_ERROR);
    EXPECT_EQ(window.messages[3].wParam, WPARAM(first.get()));
    EXPECT_EQ(first->postProcessCalls, 1);
    EXPECT_EQ(second->postProcessCalls, 0);
    // An action that was called lets go of its targets even when it fails. The one not reached
    // keeps its own until PrepareForBatch clears it.
    EXPECT_TRUE(first->GetCollected().empty());
    EXPECT_EQ(target->ReferenceCount(), 2); // still collected by the second action
    stack->PrepareForBatch();
    EXPECT_EQ(target->ReferenceCount(), 1);
}

TEST_F(StackRunTest, ProgressGoesToTheWindowAsTheRightMessage)
{
    auto stack = adopt(new CActionStack);
    auto inProcess = adopt(new ProgressAction);
    auto post = adopt(new ProgressPostAction);
    stack->InsertAction(inProcess.get(), -1);
    stack->InsertAction(post.get(), -1);
    auto target = adopt(new CImageFileTarget(u"/nowhere/t.png"));
    RecordingWindow window;
    int progressReplies = 0;
    // The counter spans both phases: the first report gets 1 and the second 0. The other messages
    // must get 1, or an action would be refused before it could report.
    window.reply = [&](const RecordedMessage& m, const std::vector<RecordedMessage>&) -> LRESULT {
        if (m.message == BATCH_MSG_INPROCESS_PROGRESS || m.message == BATCH_MSG_POSTPROCESS_PROGRESS)
            return progressReplies++ == 0 ? 1 : 0;
        return 1;
    };
    EXPECT_EQ(stack->RunInProcess(false, window.Handle(), target.get()), 0);
    // Success in spite of the 0: a refused report just returns false, and stopping early is left
    // to the action, which here carries on.
    EXPECT_EQ(stack->RunPostProcess(window.Handle()), 0);
    EXPECT_EQ(inProcess->answers, std::vector<bool> { true });
    EXPECT_EQ(post->answers, std::vector<bool> { false });
    std::vector<RecordedMessage> progress;
    for (const RecordedMessage& m : window.messages)
        if (m.message == BATCH_MSG_INPROCESS_PROGRESS || m.message == BATCH_MSG_POSTPROCESS_PROGRESS)
            progress.push_back(m);
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[0].message, BATCH_MSG_INPROCESS_PROGRESS);
    EXPECT_EQ(progress[0].progressText, u"Working");
    EXPECT_EQ(progress[0].done, 1);
    EXPECT_EQ(progress[0].total, 3);
    EXPECT_EQ(progress[1].message, BATCH_MSG_POSTPROCESS_PROGRESS);
    EXPECT_EQ(progress[1].progressText, u"");
    EXPECT_EQ(progress[1].done, 2);
    EXPECT_EQ(progress[1].total, 5);
}

TEST(StackRowData, HoldsAReferenceOnlyForActionRows)
{
    auto action = adopt(new TestImageAction);
    {
        // The inner scope ends the row's life, so the last check sees whether its destructor gives
        // the reference back.
        StackRowData row;
        row.InitForAction(action.get());
        EXPECT_EQ(row.kind, StackRowData::KIND_ACTION);
        EXPECT_EQ(row.GetText(), u"");
        EXPECT_EQ(action->ReferenceCount(), 2);
        row.InitForGroup(u"Super Actions", StackRowData::KIND_POSTPROCESS_GROUP);
        EXPECT_EQ(action->ReferenceCount(), 1);
        EXPECT_EQ(row.action, nullptr);
        EXPECT_EQ(row.GetText(), u"Super Actions");
        // The same action twice in a row leaves one reference for the row, so the second call must
        // balance the one taken by the first.
        row.InitForAction(action.get());
        row.InitForAction(action.get());
        EXPECT_EQ(action->ReferenceCount(), 2);
    }
    EXPECT_EQ(action->ReferenceCount(), 1);
}

}
