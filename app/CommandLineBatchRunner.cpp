#include "app/CommandLineBatchRunner.h"

#include "app/run/DeliveryVerdict.h"

#include "engine/Action.h"
#include "engine/ActionStack.h"
#include "engine/UnreadStep.h"
#include "engine/ActionTarget.h"
#include "engine/ActionTargetBatch.h"
#include "engine/BatchMessages.h"
#include "engine/BatchSteps.h"
#include "engine/LogFile.h"
#include "engine/ResultCodes.h"
#include "postprocess/ActionZipAll.h"
#include "platform/base/Format.h"
#include "platform/base/Unicode.h"
#include "platform/controls/CommonControls.h"
#include "platform/user/MessageQueue.h"

#include "AppRunResources.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <csignal>
#include <iterator>
#include <utility>

#include <signal.h>

namespace {
// Whether the changes of the in-process actions reach a file: a save after the last of them.
bool savesImageResults(const CActionStack& stack)
{
    bool unsaved = false;
    for (int i = 0; i < stack.GetActionCount(); ++i) {
        CAction* action = stack.GetAction(i);
        if (action->IsPostProcess())
            continue;
        unsaved = action->GetTypeKey() != u"builtin__savefile";
    }
    return !unsaved;
}

std::u16string resultText(int code)
{
    std::u16string text = ErrorCodeText(code);
    return text.empty() ? FormatText(u"result %d", code) : FormatText(u"%s (%d)", text, code);
}

// The result's text and why, for the closing line, which a user reads: no result number (the
// log's line keeps it), the reason alone where the result has no text (D435).
std::u16string failureText(int code, const std::u16string& reason)
{
    const std::u16string text = ErrorCodeText(code);
    if (text.empty())
        return reason.empty() ? std::u16string(u"no reason given") : reason;
    // A reason that begins with the result's words (the action's own line) says them already.
    return reason.empty() ? text : reason.starts_with(text) ? reason : text + u": " + reason;
}

std::u16string stackReason(const CActionStack* stack, const CAction* action)
{
    return BatchStepReason(action, stack ? stack->GetFailureReason() : std::u16string());
}

// For a line whose writing does not change the reply: the worker is answered first and goes on
// while the line is written. What the line says is taken before, while the worker still waits.
LRESULT answerThenLog(LRESULT reply, const std::u16string& line)
{
    ReplyMessage(reply);
    LogMessageText(line);
    return reply;
}

// The signal asking the run to end; only stored by the handler, read when the worker asks.
std::atomic<int> g_endSignal { 0 };
static_assert(std::atomic<int>::is_always_lock_free);

void noteEndSignal(int signal) { g_endSignal.store(signal); }

const char16_t* signalName(int signal) { return signal == SIGINT ? u"SIGINT" : signal == SIGTERM ? u"SIGTERM" : u"a signal"; }

// SIGINT and SIGTERM for the life of a run, then what was there before.
class EndSignals {
public:
    EndSignals()
    {
        g_endSignal.store(0);
        struct sigaction ours {};
        ours.sa_handler = noteEndSignal;
        sigemptyset(&ours.sa_mask);
        // A second signal finds the default again and ends the process.
        ours.sa_flags = SA_RESTART | SA_RESETHAND;
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            ::sigaction(kSignals[i], nullptr, &m_before[i]);
            // Started in the background with the signal ignored: it stays so.
            if (m_before[i].sa_handler != SIG_IGN)
                ::sigaction(kSignals[i], &ours, nullptr);
        }
    }
    ~EndSignals()
    {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &m_before[i], nullptr);
    }
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

private:
    static constexpr int kSignals[] = { SIGINT, SIGTERM };
    struct sigaction m_before[std::size(kSignals)] {};
};

std::u16string displayNameOf(const CActionTarget* target) { return target ? target->GetDisplayName() : std::u16string(); }
std::u16string nameOf(const CAction* action) { return action ? action->GetName() : std::u16string(); }
}

IMPLEMENT_DYNAMIC(CCommandLineBatchRunner, CDialog)

BEGIN_MESSAGE_MAP(CCommandLineBatchRunner, CDialog)
    ON_WM_WINDOWPOSCHANGING()
END_MESSAGE_MAP()

CCommandLineBatchRunner::CCommandLineBatchRunner() : CDialog(IDD_COMMANDLINERUNNER, nullptr)
{
    // Keeps the carrier template linked into the program.
    static const void* volatile table = &AppRunResources;
    (void)table;
}

CCommandLineBatchRunner::~CCommandLineBatchRunner()
{
    if (m_pBatch)
        m_pBatch->Join();
    ReleaseRun();
    if (m_hWnd)
        DestroyWindow();
}

BOOL CCommandLineBatchRunner::PreCreateWindow(CREATESTRUCTW& cs)
{
    cs.style &= ~WS_VISIBLE;
    // Giving the dialog's first control the focus would otherwise activate the hidden window.
    cs.dwExStyle |= WS_EX_NOACTIVATE;
    return CDialog::PreCreateWindow(cs);
}

void CCommandLineBatchRunner::OnWindowPosChanging(WINDOWPOS* pos)
{
    pos->flags = SWP_HIDEWINDOW | SWP_NOACTIVATE;
    CDialog::OnWindowPosChanging(pos);
}

LRESULT CCommandLineBatchRunner::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case BATCH_MSG_BATCH_BEGINS:
    case BATCH_MSG_TARGET_BEGINS:
    case BATCH_MSG_ACTION_BEGINS:
    case BATCH_MSG_INPROCESS_PROGRESS:
    case BATCH_MSG_POSTPROCESS_PROGRESS:
    case BATCH_MSG_ACTION_ENDS:
    case BATCH_MSG_TARGET_ENDS:
    case BATCH_MSG_TARGET_SAVE_FAILED:
    case BATCH_MSG_POSTPROCESSING_BEGINS:
    case BATCH_MSG_POSTPROCESS_ACTION_BEGINS:
    case BATCH_MSG_POSTPROCESS_ACTION_ENDS:
    case BATCH_MSG_POSTPROCESSING_FAILED:
    case BATCH_MSG_POSTPROCESSING_ENDS:
    case BATCH_MSG_BATCH_ENDS:
        return OnMessage(message, wParam, lParam);
    default:
        return CDialog::WindowProc(message, wParam, lParam);
    }
}

bool CCommandLineBatchRunner::Run(const std::u16string& stackPath, const std::vector<std::u16string>& targetFiles,
    bool needsTargets)
{
    m_strStackPath = stackPath;
    m_targetFiles = targetFiles;
    m_bNeedsTargets = needsTargets;
    // The carrier template's buttons need their window class, even unseen.
    InitCommonControls();
    INT_PTR result = -1;
    {
        EndSignals signals;
        result = DoModal();
        // The worker may still be releasing its last references after "batch ends".
        if (m_pBatch) {
            m_pBatch->Join();
            m_failedTargets = int(m_pBatch->GetFailures().size());
            m_succeededTargets = m_pBatch->GetSuccessCount();
        }
    }
    ReleaseRun();
    if (result == -1)
        LogError(u"CLI: Failed to create the runner's window");
    return result != -1;
}

bool CCommandLineBatchRunner::Succeeded() const
{
    return m_bStackLoaded && m_bBatchStarted && m_bDone && m_failedTargets == 0 && !m_bPostProcessFailed
        && m_interruptedBy == 0;
}

BOOL CCommandLineBatchRunner::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_pStack = new CActionStack;
    int code = m_pStack->LoadFromFile(m_strStackPath);
    if (code != RESULT_SUCCESS) {
        LogError(u"CLI: Stack file %s could not be opened: %s", m_strStackPath, ErrorCodeText(code));
        m_stackFileProblem = m_pStack->GetFileProblem();
        EndRun();
        return TRUE;
    }
    // The steps it could not read were named in the log as it was read; they are passed over
    // and the run is judged by the rest. The file is not written.
    for (int i = m_pStack->GetActionCount() - 1; i >= 0; --i)
        if (CUnreadStep::Is(m_pStack->GetAction(i)))
            m_pStack->RemoveAction(m_pStack->GetAction(i));
    // The forgiving reader takes almost any text with markup in it: a file that yields nothing to
    // run is not a stack, and a run that does nothing must not pass for a success.
    if (m_pStack->GetActionCount() == 0) {
        LogError(u"CLI: Stack file %s holds no action", m_strStackPath);
        m_bStackEmpty = true;
        // What the load met is often why (a NUL that ended the reading before the first step).
        for (const std::u16string& problem : m_pStack->GetLoadProblems())
            m_stackFileProblem += (m_stackFileProblem.empty() ? u"" : u"; ") + problem;
        EndRun();
        return TRUE;
    }
    m_bStackLoaded = true;
    m_stackProblems = m_pStack->GetLoadErrorCount();
    m_stackPassedOver = m_pStack->GetLoadProblemCount() - m_pStack->GetLoadErrorCount();
    // A file that is no picture would fail in the first action, blamed for a picture it never
    // read: refused before any action, as a folder after "-f" is (D438, D505).
    bool readsPictures = false;
    for (int i = 0; i < m_pStack->GetActionCount(); ++i)
        readsPictures = readsPictures || !m_pStack->GetAction(i)->IsPostProcess();
    for (const std::u16string& file : readsPictures ? m_filesNotPictures : std::vector<std::u16string>()) {
        const auto found = std::find(m_targetFiles.begin(), m_targetFiles.end(), file);
        if (found == m_targetFiles.end())
            continue;
        m_targetFiles.erase(found);
        LogError(u"CLI: Input refused: %s: not a picture", file);
        std::fprintf(stderr, "vornalt: input refused: %s: not a picture\n", EscapeLogValue(Utf16ToUtf8(file)).c_str());
        ++m_refusedInputs;
    }
    // An archive without a path (or protected without a password) can never be written: said
    // before the pictures are worked on, as the window's check does, not after the last (D434).
    for (int i = 0; i < m_pStack->GetActionCount() && m_notRunReason.empty(); ++i) {
        std::vector<std::u16string> problems;
        auto* zip = dynamic_cast<CActionZipAll*>(m_pStack->GetAction(i));
        if (zip && !zip->Validate(problems) && !problems.empty())
            m_notRunReason = zip->GetName() + u": " + problems.front();
    }
    // Inputs were given and none held a picture: a run over nothing would pass for a success (D432).
    if (m_notRunReason.empty() && m_bNeedsTargets && m_targetFiles.empty()) {
        m_notRunReason = u"no picture to run it over";
        m_bNoTargets = true;
    }
    if (!m_notRunReason.empty()) {
        LogError(u"CLI: Stack file %s was not run: %s", m_strStackPath, m_notRunReason);
        EndRun();
        return TRUE;
    }
    if (!savesImageResults(*m_pStack))
        LogMessage(u"CLI: Stack file %s: no Save File action follows the image actions; their results are not saved",
            m_strStackPath);

    m_pBatch = new CActionTargetBatch;
    for (const std::u16string& file : m_targetFiles) {
        auto* target = new CImageFileTarget(file);
        m_pBatch->AddTarget(target);
        target->Release();
    }
    // Start logs why it could not start.
    if (!m_pBatch->Start(TRUE, m_pStack, m_hWnd)) {
        EndRun();
        return TRUE;
    }
    m_bBatchStarted = true;
    return TRUE;
}

void CCommandLineBatchRunner::EndRun() { EndDialog(1); }

void CCommandLineBatchRunner::noteFirstTargetFailure(const CActionTarget* target, const std::u16string& why)
{
    if (m_firstTargetFailure.empty())
        m_firstTargetFailure = displayNameOf(target) + u": " + why;
}

BOOL CCommandLineBatchRunner::goOn()
{
    if (m_interruptedBy != 0)
        return 0;
    const int signal = g_endSignal.load();
    if (signal == 0)
        return 1;
    m_interruptedBy = signal;
    LogError(u"CLI: Interrupted by %s: the run ends after the saves under way", signalName(signal));
    return 0;
}

void CCommandLineBatchRunner::ReleaseRun()
{
    if (m_pBatch) {
        m_pBatch->Release();
        m_pBatch = nullptr;
    }
    if (m_pStack) {
        m_pStack->Release();
        m_pStack = nullptr;
    }
    m_pCurrentAction = nullptr;
    m_pCurrentTarget = nullptr;
}

LRESULT CCommandLineBatchRunner::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case BATCH_MSG_BATCH_BEGINS:
        return 1;
    case BATCH_MSG_TARGET_BEGINS:
        if (!goOn())
            return 0;
        m_pCurrentTarget = reinterpret_cast<CActionTarget*>(wParam);
        return answerThenLog(1, BatchStepLogText(message, wParam));
    case BATCH_MSG_ACTION_BEGINS:
        m_pCurrentAction = reinterpret_cast<CAction*>(wParam);
        return goOn();
    case BATCH_MSG_INPROCESS_PROGRESS:
    case BATCH_MSG_POSTPROCESS_PROGRESS:
        return goOn();
    case BATCH_MSG_ACTION_ENDS: {
        const CAction* action = std::exchange(m_pCurrentAction, nullptr);
        // The action's own lines came while it ran: its line follows them, a post-process action
        // collecting the target included. The worker's next action waits for its "begins" to be
        // answered, so nothing of it comes before this line.
        const std::u16string line = BatchStepLogText(message, wParam);
        if (lParam == RESULT_SUCCESS || !IsToldBatchStep(message, wParam))
            return answerThenLog(goOn(), line);
        LogMessageText(line);
        // Stopped part way by the interruption: the target's line tells it.
        if (lParam == RESULT_USER_CANCELLED && m_interruptedBy != 0)
            return 0;
        // Said only where the action's work logged no error of its own: the actions log their own
        // failures, and a second line would only repeat it.
        if (!m_pStack || !m_pStack->FailureWasLogged())
            LogError(u"CLI: %s failed on %s: %s", nameOf(action), displayNameOf(m_pCurrentTarget), resultText(int(lParam)));
        noteFirstTargetFailure(
            m_pCurrentTarget, nameOf(action) + u": " + failureText(int(lParam), stackReason(m_pStack, action)));
        return goOn();
    }
    case BATCH_MSG_TARGET_ENDS:
        if (lParam == RESULT_USER_CANCELLED && m_interruptedBy != 0) {
            // Said in place of "Finish": its later actions (a save) did not run. Where a save of it
            // had, the file it has and the saves it lacks are named, here and in the closing line.
            const std::u16string name = displayNameOf(std::exchange(m_pCurrentTarget, nullptr));
            const std::u16string left = m_pStack ? BatchStopLeftText(*m_pStack) : std::u16string();
            if (left.empty()) {
                LogError(u"CLI: %s was not finished: the run was interrupted", name);
                return 0;
            }
            LogError(u"CLI: %s was not finished: the run was interrupted; %s", name, left);
            m_unfinishedAfterASave = name + u" was not finished: " + left;
            return 0;
        }
        if (const auto* image = dynamic_cast<const CImageFileTarget*>(m_pCurrentTarget);
            image && !image->GetLoadWarning().empty())
            ++m_damagedPictures;
        m_pCurrentTarget = nullptr;
        return answerThenLog(goOn(), BatchStepLogText(message, wParam));
    case BATCH_MSG_TARGET_SAVE_FAILED:
        // A target logged as finished whose file did not arrive after all (D172); the batch
        // counts it among the failures the run ends with.
        if (const auto* failure = reinterpret_cast<const BatchLateFailure*>(lParam)) {
            const auto* target = reinterpret_cast<CActionTarget*>(wParam);
            LogError(u"CLI: %s failed on %s: %s: %s", nameOf(failure->action), displayNameOf(target),
                resultText(failure->code), failure->reason);
            noteFirstTargetFailure(
                target, nameOf(failure->action) + u": " + failureText(failure->code, failure->reason));
        }
        return 1;
    case BATCH_MSG_POSTPROCESSING_BEGINS:
        LogMessageText(BatchStepLogText(message, wParam));
        return goOn();
    case BATCH_MSG_POSTPROCESS_ACTION_BEGINS:
        // Stays null for an action told not to begin.
        m_pCurrentAction = goOn() ? reinterpret_cast<CAction*>(wParam) : nullptr;
        return m_pCurrentAction ? 1 : 0;
    case BATCH_MSG_POSTPROCESS_ACTION_ENDS:
        // After its own lines; what the runner says of its end follows it.
        LogMessageText(BatchStepLogText(message, wParam));
        // What the stop did not prevent is said; the run window reads the same verdict.
        if ((m_interruptedBy != 0 || g_endSignal.load() != 0)
            && ::DeliveredDespiteStop(reinterpret_cast<CAction*>(wParam), m_pCurrentAction != nullptr, int(lParam)))
            m_deliveredDespiteStop = nameOf(reinterpret_cast<CAction*>(wParam));
        if (lParam == RESULT_USER_CANCELLED && m_interruptedBy != 0 && !m_pCurrentAction) {
            // Asked to end before it began: nothing of it ran.
            LogError(u"CLI: %s was not run: the run was interrupted", nameOf(reinterpret_cast<CAction*>(wParam)));
            m_pCurrentAction = nullptr;
            return 0;
        }
        if (const auto* delivery = dynamic_cast<const CPostProcessAction*>(reinterpret_cast<CAction*>(wParam));
            delivery && !::StopToldWhatItLeftOut(int(lParam))) {
            if (const std::u16string undelivered = delivery->UndeliveredSummary(); !undelivered.empty())
                m_undelivered.push_back(undelivered);
            else if (const auto& leftOut = delivery->GetLeftOut(); !leftOut.empty()) {
                const int folders = int(std::count_if(leftOut.begin(), leftOut.end(),
                    [](const CPostProcessAction::LeftOutFile& left) { return left.folder; }));
                m_leftOut.push_back({ nameOf(delivery), int(leftOut.size()) - folders, folders });
            }
        }
        if (lParam != RESULT_SUCCESS) {
            // As for an in-process action: only where the action logged nothing of its failure.
            if (!m_pStack || !m_pStack->FailureWasLogged())
                LogError(u"CLI: %s failed: %s", nameOf(reinterpret_cast<CAction*>(wParam)), resultText(int(lParam)));
            // The action's own line above has the reason; the closing line repeats it.
            if (m_failedPostProcess.empty())
                m_failedPostProcess = nameOf(reinterpret_cast<CAction*>(wParam)) + u" ("
                    + failureText(int(lParam), stackReason(m_pStack, reinterpret_cast<CAction*>(wParam))) + u")";
            m_bPostProcessFailed = true;
        }
        m_pCurrentAction = nullptr;
        return goOn();
    case BATCH_MSG_POSTPROCESSING_FAILED:
        // The deliveries after the failed one are skipped by the stack: each is named, so that
        // none passes for sent (D436).
        if (m_pStack && m_interruptedBy == 0) {
            const auto* failed = reinterpret_cast<const CAction*>(wParam);
            bool after = false;
            for (int i = 0; i < m_pStack->GetActionCount(); ++i) {
                const CAction* action = m_pStack->GetAction(i);
                if (after && action->IsPostProcess()) {
                    LogError(u"CLI: %s was not run: %s failed before it", nameOf(action), nameOf(failed));
                    m_notRunPostProcesses.push_back(nameOf(action));
                }
                after = after || action == failed;
            }
        }
        LogMessageText(BatchStepLogText(message, wParam));
        m_bPostProcessFailed = true;
        return goOn();
    case BATCH_MSG_POSTPROCESSING_ENDS:
        LogMessageText(BatchStepLogText(message, wParam));
        return goOn();
    case BATCH_MSG_BATCH_ENDS:
        m_bDone = 1;
        EndRun();
        return 1;
    default:
        return 0;
    }
}
