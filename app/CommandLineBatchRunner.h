#pragma once
// Runs a stack file over a list of image files without any visible window: a dialog (template
// 166) that never shows receives the batch messages of the worker thread inside its modal loop,
// logs every step as a "MESSAGE: " line and answers every message with "go on" until a signal
// asks the run to end (below). The loop ends when the batch has ended, or at once when the stack
// cannot be loaded or the run cannot start.
//
// The log of a run reads, per target, "Start: <file>", one "Performing In-Process Action:
// <action>" when each in-process action has run, "Finish: <file>"; then "Start Post Processing",
// one "Performing Post-Process Action <action>" when each post-process action has ended, and
// "Finished Post Processing" or "Error Post Processing" (BatchSteps.h says which messages are
// steps, for the progress window too). The lines an action's work writes come before its
// "Performing" line (D541). The actions log their own failures; the runner adds an error line
// with the result code's text only where the action logged none, where a save's file failed to
// arrive after its target finished, and for a delivery that was not run, with why (D577).
//
// SIGINT and SIGTERM during Run end the run as a cancel does: every reply from then on says
// stop, so the target being worked on ends after its current action (finished where it has
// saved a file, D774), the saves handed over are finished (or fail and
// leave the old file), post-processing is not started, and the log tells it and closes as after
// any run (D182). A second such signal ends the process at once. A signal the
// process was started ignoring stays ignored.
//
// Main thread only; one Run per object.

#include "platform/framework/Dialog.h"

#include <string>
#include <utility>
#include <vector>

class CAction;
class CActionStack;
class CActionTarget;
class CActionTargetBatch;

constexpr UINT IDD_COMMANDLINERUNNER = 166;

class CCommandLineBatchRunner : public CDialog {
    DECLARE_DYNAMIC(CCommandLineBatchRunner)
    DECLARE_MESSAGE_MAP()
public:
    CCommandLineBatchRunner();
    CCommandLineBatchRunner(const CCommandLineBatchRunner&) = delete;
    CCommandLineBatchRunner& operator=(const CCommandLineBatchRunner&) = delete;
    ~CCommandLineBatchRunner() override;

    // Returns once the run has ended and its worker thread is gone; true when the loop ran to its
    // end (also after a stack that could not be loaded). With `needsTargets` an empty list of
    // files runs nothing (inputs were given and none held a picture); without, the post-process
    // actions run over no files.
    bool Run(const std::u16string& stackPath, const std::vector<std::u16string>& targetFiles, bool needsTargets = false);
    // Files of the targets that are no picture: a stack with an in-process action, which would
    // read them as pictures, refuses them before the run (each with a line in the log and on
    // standard error); a stack of deliveries alone takes them (regular files all: a pipe or a
    // device is refused as the command line is read, D548). Set before Run.
    void SetFilesThatAreNoPictures(std::vector<std::u16string> files) { m_filesNotPictures = std::move(files); }
    int RefusedInputCount() const { return m_refusedInputs; }

    // After Run: whether the stack loaded and the batch started, and whether every target and
    // every post-process action then succeeded.
    bool StackLoaded() const { return m_bStackLoaded; }
    // The stack file loaded but held no action to run (a page of another kind, a cut-off file).
    bool StackEmpty() const { return m_bStackEmpty; }
    bool BatchStarted() const { return m_bBatchStarted; }
    // Why the stack file could not be opened, in the user's words ("No such file or directory");
    // for one that held no action, what its load met.
    const std::u16string& StackFileProblem() const { return m_stackFileProblem; }
    // Why a stack that loaded was not run ("Zip: There is no output zip file specified"); empty
    // when it ran or did not load.
    const std::u16string& NotRunReason() const { return m_notRunReason; }
    // The files were needed and there were none: nothing ran.
    bool NoTargets() const { return m_bNoTargets; }
    bool Succeeded() const;
    bool PostProcessFailed() const { return m_bPostProcessFailed; }
    int FailedTargetCount() const { return m_failedTargets; }
    // Errors the stack file's load logged (the run still did what it could); what it passed over
    // (a step or a property it cannot read) is none.
    int StackProblemCount() const { return m_stackProblems; }
    // The steps and properties the load passed over (each named in the log): the run goes on
    // without them, and the closing line says how many there were (D576).
    int StackPassedOverCount() const { return m_stackPassedOver; }
    // Pictures read only in part (processed as far as they went, each with an error line).
    int DamagedPictureCount() const { return m_damagedPictures; }
    // The first target that failed, the action and why ("a.jpg: Save File: File save failed (10): ...");
    // empty when none did.
    const std::u16string& FirstTargetFailure() const { return m_firstTargetFailure; }
    // The post-process action that failed and why ("FTP (FTP error occurred: 550 ...)"); empty when none did.
    const std::u16string& FailedPostProcess() const { return m_failedPostProcess; }
    // The post-process actions that did not run because one before them failed.
    const std::vector<std::u16string>& NotRunPostProcesses() const { return m_notRunPostProcesses; }
    // The post-process actions that went without some of their files (each named in the log by
    // the action), with the number of files and of folders each left out (D546, D547).
    struct LeftOut {
        std::u16string delivery;
        int files = 0;
        int folders = 0;
    };
    const std::vector<LeftOut>& LeftOutOfPostProcesses() const { return m_leftOut; }
    // What the deliveries that say it in words of their own did not deliver whole ("2 files not
    // uploaded by FTP (...)"), in run order.
    const std::vector<std::u16string>& UndeliveredByPostProcesses() const { return m_undelivered; }
    int TargetCount() const { return int(m_targetFiles.size()); }
    int SucceededTargetCount() const { return m_succeededTargets; }
    // The signal that ended the run early; 0 when none did.
    int InterruptedBy() const { return m_interruptedBy; }
    // The delivery the signal came during that went on to its end and succeeded (E-Mail sends its
    // message whole); empty when none did.
    const std::u16string& DeliveredDespiteStop() const { return m_deliveredDespiteStop; }
    // The picture the signal ended after a save of it, and what it has and lacks ("p1.jpg was not
    // finished: /out1/p1.jpg was saved, Save File into /out2 was not run"); empty when none.
    const std::u16string& UnfinishedAfterASave() const { return m_unfinishedAfterASave; }

    // The window is never shown nor activated: created without WS_VISIBLE, and every position
    // change made a hiding one.
    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    void OnWindowPosChanging(WINDOWPOS* pos);
    // Loads the stack, makes the targets and starts the batch; ends the loop when that fails.
    BOOL OnInitDialog() override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Asks the modal loop to end; Run then joins and releases the batch.
    void EndRun();
    void ReleaseRun();
    // The reply that lets the run go on: 0 once a signal asked it to end (logged the first time).
    BOOL goOn();
    void noteFirstTargetFailure(const CActionTarget* target, const std::u16string& why);

    std::u16string m_strStackPath;
    std::vector<std::u16string> m_targetFiles;
    std::vector<std::u16string> m_filesNotPictures;
    int m_refusedInputs = 0;
    CActionTargetBatch* m_pBatch = nullptr;
    CActionStack* m_pStack = nullptr;
    BOOL m_bDone = 0;
    CAction* m_pCurrentAction = nullptr;
    CActionTarget* m_pCurrentTarget = nullptr;

    bool m_bNeedsTargets = false;
    bool m_bNoTargets = false;
    bool m_bStackLoaded = false;
    bool m_bStackEmpty = false;
    bool m_bBatchStarted = false;
    bool m_bPostProcessFailed = false;
    int m_failedTargets = 0;
    int m_succeededTargets = 0;
    int m_interruptedBy = 0;
    int m_stackProblems = 0;
    int m_stackPassedOver = 0;
    int m_damagedPictures = 0;
    std::u16string m_failedPostProcess;
    std::u16string m_deliveredDespiteStop;
    std::u16string m_unfinishedAfterASave;
    std::vector<std::u16string> m_notRunPostProcesses;
    std::vector<LeftOut> m_leftOut;
    std::vector<std::u16string> m_undelivered;
    std::u16string m_stackFileProblem;
    std::u16string m_notRunReason;
    std::u16string m_firstTargetFailure;
};
