#pragma once
// The "Stack Runner" dialog: runs a stack over a batch of targets on the batch's worker thread
// and shows every step of the run as a coloured row, a progress bar and a status line. Each
// batch message is answered with the continue flag, which Cancel clears; the dialog stays open
// after the run until it is closed, and can save its rows as a text file.
//
// The caller sets the inputs and runs it modally; DoModal returns once the worker thread is
// gone, so the caller may release the batch and the stack at once:
//
//     CBatchProgressDlg dlg;
//     dlg.m_pStack = stack;     // the caller keeps its references
//     dlg.m_pBatch = batch;
//     dlg.DoModal();
//     batch->Release();
//
// The rows, the status and the progress bar are kept here as the messages come and shown at most
// every kRefreshMilliseconds (and at once when the run ends): a run over many small files sends
// thousands of messages, and a repaint for each would take longer than the work.
//
// UI thread only; the dialog lives for one run.

#include "platform/framework/Dialog.h"
#include "toolkit/controls/ListCtrl.h"

#include <map>
#include <utility>
#include <vector>

class CAction;
class CActionStack;
class CActionTarget;
class CActionTargetBatch;

constexpr UINT IDD_BATCHPROGRESS = 141;
constexpr UINT IDC_BATCH_PROGRESS = 1056;
constexpr UINT IDC_BATCH_STATUS = 1057;
constexpr UINT IDC_BATCH_LIST = 1058;
constexpr UINT IDC_BATCH_SAVELOG = 1106;
// The longest the rows, the status and the progress bar lag behind the run.
constexpr UINT kBatchRefreshMilliseconds = 250;

// Row colours (text on background).
constexpr COLORREF kBatchTargetBeginsText = RGB(10, 137, 10);
constexpr COLORREF kBatchTargetBeginsBack = RGB(113, 241, 156);
constexpr COLORREF kBatchActionFailedText = RGB(141, 23, 23);
constexpr COLORREF kBatchActionFailedBack = RGB(246, 198, 198);
constexpr COLORREF kBatchTargetEndsText = RGB(5, 110, 163);
constexpr COLORREF kBatchTargetEndsBack = RGB(201, 236, 253);
constexpr COLORREF kBatchPostProcessingText = RGB(127, 0, 255);
constexpr COLORREF kBatchPostProcessingBack = RGB(255, 170, 255);

class CBatchProgressDlg : public CDialog {
    DECLARE_DYNAMIC(CBatchProgressDlg)
    DECLARE_MESSAGE_MAP()
public:
    CBatchProgressDlg();
    ~CBatchProgressDlg() override;

    // Runs the dialog; returns after the worker thread has ended (also when the dialog is left
    // without a run, or when the run could not start).
    INT_PTR DoModal() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // Cancel, Escape and the close box: asks the run to stop while it goes on (the row of the
    // step under way says so at once), closes after it.
    void OnCancel() override;
    void OnOK() override;
    void OnSaveLog();

    // Writes the rows as padded text columns with CR LF line ends to `path`; FALSE when the file
    // cannot be written (the rows stay), m_strLogProblem then saying why.
    BOOL WriteLog(const CString& path);
    CString m_strLogProblem;
    // Brings the list, the status and the progress bar up to the run's rows now.
    void RefreshView();

    // The run's inputs, set before DoModal. The run flag is passed on to the batch.
    BOOL m_bRunFlag = 1;
    CActionTargetBatch* m_pBatch = nullptr;
    CActionStack* m_pStack = nullptr;

    CWnd m_progress;
    CString m_strStatus;
    CJQListCtrl m_list;
    int m_nCurrentRow = -1;
    CAction* m_pCurrentAction = nullptr;
    CActionTarget* m_pCurrentTarget = nullptr;
    BOOL m_bContinue = 1;
    BOOL m_bDone = 0;
    // Whether the batch's worker thread was started (it is joined before DoModal returns).
    BOOL m_bStarted = 0;

protected:
    LRESULT OnBatchBegins(WPARAM, LPARAM);
    LRESULT OnTargetBegins(WPARAM, LPARAM);
    LRESULT OnActionBegins(WPARAM, LPARAM);
    LRESULT OnInProcessProgress(WPARAM, LPARAM);
    LRESULT OnActionEnds(WPARAM, LPARAM);
    LRESULT OnTargetEnds(WPARAM, LPARAM);
    // A save its row said done did not reach its file (D172): the row and the counts say so.
    LRESULT OnTargetSaveFailed(WPARAM, LPARAM);
    LRESULT OnPostProcessingBegins(WPARAM, LPARAM);
    LRESULT OnPostProcessActionBegins(WPARAM, LPARAM);
    LRESULT OnPostProcessProgress(WPARAM, LPARAM);
    LRESULT OnPostProcessActionEnds(WPARAM, LPARAM);
    LRESULT OnPostProcessingFailed(WPARAM, LPARAM);
    LRESULT OnPostProcessingEnds(WPARAM, LPARAM);
    LRESULT OnBatchEnds(WPARAM, LPARAM);
    void OnTimer(UINT_PTR id);

private:
    struct Row {
        CString cells[3];
        COLORREF text = CLR_NONE;
        COLORREF back = CLR_NONE;
        bool changed = false; // since it was last shown
    };
    void SetCell(int row, int column, const CString& text);
    void SetColors(int row, COLORREF text, COLORREF back);
    // A refresh when the last one is older than the refresh period.
    void RefreshWhenDue();
    // Gives the status the lines its text wraps to, the list below giving up the room.
    void FitStatusLines();

    std::vector<Row> m_rows;
    size_t m_shownRows = 0;
    std::vector<int> m_changedRows; // shown rows changed since
    bool m_statusChanged = false;
    int m_progressSteps = 0;
    int m_shownProgress = 0;
    ULONGLONG m_lastRefresh = 0;
    bool m_refreshTimer = false;

    // Appends a row (it becomes the current row); colours when text is not CLR_NONE.
    int AddRow(const CString& action, const CString& result, const CString& target,
               COLORREF text = CLR_NONE, COLORREF back = CLR_NONE);
    void ShowProgressRecord(LPARAM record);
    void SetStatus(const CString& status);
    void StepProgress();
    // The run is over (or never began): the status says so and Cancel closes.
    void MarkDone();
    // The current row's result when the reply about to go out stops its action.
    void MarkCancelledRow();
    // Whether the current row is a step that has begun and not ended: the one a Cancel stops.
    bool m_bRowUnderWay = false;

    // The target whose damaged picture's warning is shown already.
    const CActionTarget* m_pWarnedTarget = nullptr;
    // What the closing status sums up.
    int m_targetsRun = 0;
    int m_targetsFailed = 0;
    int m_damagedPictures = 0;
    CString m_firstFailure;       // the first failed step: its action, result and reason
    CString m_failedSuperAction;  // the post-process action that failed, with its reason
    std::vector<CString> m_notRunSuperActions; // "<action> not run": skipped after the one that failed
    std::vector<CString> m_leftOutOfSuperActions; // "1 file left out of <action>" (D547)
    CString m_stoppedSuperAction; // "Cancelled: FTP (User cancelled operation: <what the stop left>)"
    CString m_deliveredSuperAction; // "Cancelled: E-Mail (delivered all the same)": it heard no stop
    CString m_unfinishedAfterASave; // "Cancelled: p1.png not finished (<the file it has, the saves it lacks>)"
    // The result text of a failed step with the reason the stack heard.
    CString FailureText(int code) const;
    // The row of each action run on each target, for a failure told after the target ended.
    std::map<std::pair<const CActionTarget*, const CAction*>, int> m_actionRows;
};
