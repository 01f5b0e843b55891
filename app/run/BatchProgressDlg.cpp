#include "app/run/BatchProgressDlg.h"

#include "app/run/DeliveryVerdict.h"

#include "engine/Action.h"
#include "engine/ActionStack.h"
#include "engine/ActionTarget.h"
#include "engine/ActionTargetBatch.h"
#include "engine/BatchMessages.h"
#include "engine/BatchSteps.h"
#include "engine/LogFile.h"
#include "engine/ResultCodes.h"
#include "platform/base/Clock.h"
#include "platform/base/ErrorText.h"
#include "platform/base/LastError.h"
#include "platform/base/FileAtomicWriter.h"
#include "platform/base/Unicode.h"
#include "platform/controls/CommonControls.h"
#include "platform/framework/CommonDialog.h"
#include "platform/framework/DataExchange.h"

#include "AppRunResources.h"

#include <algorithm>
#include <climits>

namespace {

constexpr UINT IDS_BATCH_NOT_STARTED = 3101;
constexpr UINT IDS_BATCH_LOG_NOT_WRITTEN = 3102;
constexpr UINT IDS_BATCH_CANCELLED = 3103;
constexpr UINT IDS_BATCH_RUN_CANCELLED = 3104;
constexpr UINT IDS_BATCH_DAMAGED_PICTURE = 3105;
constexpr UINT IDS_BATCH_DONE_WITH_PROBLEMS = 3106;
constexpr UINT IDS_BATCH_FILES_FAILED = 3107;
constexpr UINT IDS_BATCH_DAMAGED_PICTURES = 3108;
constexpr UINT IDS_BATCH_ACTION_FAILED = 3109;
constexpr UINT IDS_BATCH_ONE_DAMAGED_PICTURE = 3110;
constexpr UINT IDS_BATCH_RESULT_AND_REASON = 3111;
constexpr UINT IDS_BATCH_FILES_LEFT_OUT = 3112;
constexpr UINT IDS_BATCH_ONE_FILE_LEFT_OUT = 3113;
constexpr UINT IDS_BATCH_LEFT_OUT = 3114;
constexpr UINT IDS_BATCH_CANCELLED_DELIVERY = 3115;
constexpr UINT IDS_BATCH_ONE_STACK_PROBLEM = 3116;
constexpr UINT IDS_BATCH_STACK_PROBLEMS = 3117;
constexpr UINT IDS_BATCH_NOT_RUN_AFTER = 3121;
constexpr UINT IDS_BATCH_NOT_RUN = 3122;
constexpr UINT IDS_BATCH_DELIVERED_ALL_THE_SAME = 3123;
constexpr UINT IDS_BATCH_FOLDERS_LEFT_OUT = 3118;
constexpr UINT IDS_BATCH_ONE_FOLDER_LEFT_OUT = 3119;
constexpr UINT IDS_BATCH_FILES_AND_FOLDERS_LEFT_OUT = 3120;
constexpr UINT IDS_BATCH_ONE_FILE = 3124;
constexpr UINT IDS_BATCH_FILES = 3125;
constexpr UINT IDS_BATCH_ONE_FOLDER = 3126;
constexpr UINT IDS_BATCH_FOLDERS = 3127;
constexpr UINT IDS_BATCH_NOT_FINISHED = 3128;
constexpr UINT IDS_BATCH_TARGET_NOT_FINISHED = 3129;
// The action and result columns grow at the end to show their texts, up to this many pixels.
constexpr int kWidestColumn[2] = { 320, 4000 };

CString LoadText(UINT id, const WCHAR* fallback)
{
    CString text;
    if (!text.LoadString(id))
        text = fallback;
    return text;
}

CString ResultText(int code)
{
    CString text = ErrorCodeText(code).c_str();
    // Codes without a text of their own still say which code it was.
    if (text.IsEmpty())
        text.Format(u"%d", code);
    return text;
}

CString DisplayNameOf(const CActionTarget* target)
{
    return target ? CString(target->GetDisplayName().c_str()) : CString();
}

CString NameOf(const CAction* action) { return action ? CString(action->GetName().c_str()) : CString(); }

} // namespace

IMPLEMENT_DYNAMIC(CBatchProgressDlg, CDialog)

BEGIN_MESSAGE_MAP(CBatchProgressDlg, CDialog)
    ON_BN_CLICKED(IDC_BATCH_SAVELOG, &CBatchProgressDlg::OnSaveLog)
    ON_MESSAGE(BATCH_MSG_BATCH_BEGINS, &CBatchProgressDlg::OnBatchBegins)
    ON_MESSAGE(BATCH_MSG_TARGET_BEGINS, &CBatchProgressDlg::OnTargetBegins)
    ON_MESSAGE(BATCH_MSG_ACTION_BEGINS, &CBatchProgressDlg::OnActionBegins)
    ON_MESSAGE(BATCH_MSG_INPROCESS_PROGRESS, &CBatchProgressDlg::OnInProcessProgress)
    ON_MESSAGE(BATCH_MSG_ACTION_ENDS, &CBatchProgressDlg::OnActionEnds)
    ON_MESSAGE(BATCH_MSG_TARGET_ENDS, &CBatchProgressDlg::OnTargetEnds)
    ON_MESSAGE(BATCH_MSG_TARGET_SAVE_FAILED, &CBatchProgressDlg::OnTargetSaveFailed)
    ON_MESSAGE(BATCH_MSG_POSTPROCESSING_BEGINS, &CBatchProgressDlg::OnPostProcessingBegins)
    ON_MESSAGE(BATCH_MSG_POSTPROCESS_ACTION_BEGINS, &CBatchProgressDlg::OnPostProcessActionBegins)
    ON_MESSAGE(BATCH_MSG_POSTPROCESS_PROGRESS, &CBatchProgressDlg::OnPostProcessProgress)
    ON_MESSAGE(BATCH_MSG_POSTPROCESS_ACTION_ENDS, &CBatchProgressDlg::OnPostProcessActionEnds)
    ON_MESSAGE(BATCH_MSG_POSTPROCESSING_FAILED, &CBatchProgressDlg::OnPostProcessingFailed)
    ON_MESSAGE(BATCH_MSG_POSTPROCESSING_ENDS, &CBatchProgressDlg::OnPostProcessingEnds)
    ON_MESSAGE(BATCH_MSG_BATCH_ENDS, &CBatchProgressDlg::OnBatchEnds)
    ON_WM_TIMER()
END_MESSAGE_MAP()

CBatchProgressDlg::CBatchProgressDlg() : CDialog(IDD_BATCHPROGRESS, nullptr)
{
    // Keeps the dialog's resources linked into every program that uses the dialog.
    static const void* volatile table = &AppRunResources;
    (void)table;
}

CBatchProgressDlg::~CBatchProgressDlg()
{
    if (m_bStarted && m_pBatch)
        m_pBatch->Join();
}

INT_PTR CBatchProgressDlg::DoModal()
{
    const INT_PTR result = CDialog::DoModal();
    // The worker may still be releasing its references after "batch ends"; a loop that ended
    // early (the program quitting) stops the worker too, as every later send then answers 0.
    if (m_bStarted && m_pBatch)
        m_pBatch->Join();
    m_bStarted = 0;
    return result;
}

void CBatchProgressDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_BATCH_PROGRESS, m_progress);
    DDX_Text(dx, IDC_BATCH_STATUS, m_strStatus);
    DDX_Control(dx, IDC_BATCH_LIST, m_list);
}

BOOL CBatchProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    static const int widths[] = { 150, 250, 100 };
    static const UINT titles[] = { 149, 150, 151 };
    m_list.AddColumnsFromResources(3, widths, titles);
    m_list.AddExtendedStyle(LVS_EX_FULLROWSELECT);
    m_list.EnableRowColors(TRUE);

    // A 32-bit range: runs of more than 65,535 steps are common (three actions over 30,000 files).
    long long steps = 0;
    if (m_pStack && m_pBatch)
        steps = BatchStepCount(*m_pStack, m_pBatch->GetTargetCount());
    m_progress.SendMessage(PBM_SETRANGE32, 0, LPARAM(std::min<long long>(steps, INT_MAX)));
    m_progress.SendMessage(PBM_SETPOS, 0, 0);

    if (m_pBatch && m_pStack && m_pBatch->Start(m_bRunFlag, m_pStack, m_hWnd)) {
        m_bStarted = 1;
        return TRUE;
    }
    // No message will ever come: the dialog must not wait for "batch ends" to become closable.
    LogError(u"The stack could not be run: its worker thread did not start");
    AddRow(LoadText(IDS_BATCH_NOT_STARTED, u"The run could not be started."), CString(), CString(),
           kBatchActionFailedText, kBatchActionFailedBack);
    MarkDone();
    return TRUE;
}

void CBatchProgressDlg::OnOK()
{
    // Enter must not end a dialog whose run is still going; once it is done, Enter closes it
    // as "&Close" does.
    if (m_bDone)
        CDialog::OnCancel();
}

void CBatchProgressDlg::OnCancel()
{
    if (m_bDone) {
        CDialog::OnCancel();
        return;
    }
    // The step under way may take a while to hear it (an upload ends its transfer first): the
    // window says at once that the run is stopping, not only once the step has ended (D537).
    if (m_bContinue) {
        m_bContinue = 0;
        // A step that has ended keeps its result: a save whose file is in place was done.
        if (m_bRowUnderWay)
            MarkCancelledRow();
        SetStatus(LoadText(IDS_BATCH_CANCELLED, u"Cancelled"));
        RefreshView();
    }
}

int CBatchProgressDlg::AddRow(const CString& action, const CString& result, const CString& target, COLORREF text,
                              COLORREF back)
{
    Row row;
    row.cells[0] = action;
    row.cells[1] = result;
    row.cells[2] = target;
    row.text = text;
    row.back = back;
    m_rows.push_back(row);
    m_nCurrentRow = int(m_rows.size()) - 1;
    m_bRowUnderWay = false;
    RefreshWhenDue();
    return m_nCurrentRow;
}

void CBatchProgressDlg::SetCell(int row, int column, const CString& text)
{
    if (row < 0 || size_t(row) >= m_rows.size())
        return;
    Row& r = m_rows[size_t(row)];
    r.cells[column] = text;
    if (size_t(row) < m_shownRows && !r.changed) {
        r.changed = true;
        m_changedRows.push_back(row);
    }
    RefreshWhenDue();
}

void CBatchProgressDlg::SetColors(int row, COLORREF text, COLORREF back)
{
    if (row < 0 || size_t(row) >= m_rows.size())
        return;
    Row& r = m_rows[size_t(row)];
    r.text = text;
    r.back = back;
    if (size_t(row) < m_shownRows && !r.changed) {
        r.changed = true;
        m_changedRows.push_back(row);
    }
}

void CBatchProgressDlg::SetStatus(const CString& status)
{
    m_strStatus = status;
    m_statusChanged = true;
    RefreshWhenDue();
}

void CBatchProgressDlg::StepProgress()
{
    ++m_progressSteps;
    RefreshWhenDue();
}

void CBatchProgressDlg::RefreshWhenDue()
{
    if (!m_hWnd)
        return;
    const ULONGLONG now = ::GetTickCount64();
    if (now - m_lastRefresh >= kBatchRefreshMilliseconds) {
        RefreshView();
        return;
    }
    // What comes last before a pause still shows.
    if (!m_refreshTimer && !m_bDone) {
        m_refreshTimer = ::SetTimer(m_hWnd, 1, kBatchRefreshMilliseconds, nullptr) != 0;
    }
}

void CBatchProgressDlg::OnTimer(UINT_PTR id)
{
    if (id != 1)
        return;
    ::KillTimer(m_hWnd, 1);
    m_refreshTimer = false;
    RefreshView();
}

void CBatchProgressDlg::RefreshView()
{
    m_lastRefresh = ::GetTickCount64();
    if (!m_list.GetSafeHwnd())
        return;
    for (int row : m_changedRows) {
        Row& r = m_rows[size_t(row)];
        r.changed = false;
        for (int column = 0; column < 3; ++column)
            if (m_list.GetItemText(row, column) != r.cells[column])
                m_list.SetItemText(row, column, r.cells[column]);
        if (r.text != CLR_NONE)
            m_list.SetRowColors(row, r.text, r.back);
    }
    m_changedRows.clear();
    for (; m_shownRows < m_rows.size(); ++m_shownRows) {
        Row& r = m_rows[m_shownRows];
        const int row = m_list.InsertItem(int(m_shownRows), r.cells[0]);
        if (row < 0)
            break;
        m_list.SetItemText(row, 1, r.cells[1]);
        m_list.SetItemText(row, 2, r.cells[2]);
        if (r.text != CLR_NONE)
            m_list.SetRowColors(row, r.text, r.back, FALSE);
        r.changed = false;
    }
    // The list follows the run: the row being worked on stays in sight.
    if (m_nCurrentRow >= 0 && size_t(m_nCurrentRow) < m_shownRows)
        m_list.SendMessage(LVM_ENSUREVISIBLE, WPARAM(m_nCurrentRow), FALSE);
    if (m_statusChanged) {
        m_statusChanged = false;
        SetDlgItemText(IDC_BATCH_STATUS, m_strStatus);
        // Only the closing summary is given the lines it needs: during the run the list stays
        // where it is, whatever the length of the names passing by.
        if (m_bDone)
            FitStatusLines();
    }
    if (m_shownProgress != m_progressSteps) {
        m_shownProgress = m_progressSteps;
        m_progress.SendMessage(PBM_SETPOS, WPARAM(m_progressSteps), 0);
    }
}

void CBatchProgressDlg::ShowProgressRecord(LPARAM recordParam)
{
    const auto* record = reinterpret_cast<const BatchProgressRecord*>(recordParam);
    // After a Cancel the row keeps saying so until its step ends.
    if (!record || m_nCurrentRow < 0 || !m_bContinue)
        return;
    CString text;
    if (record->done == 0 && record->total == 0) {
        text = record->text.c_str();
    } else if (!record->text.empty()) {
        text.Format(LoadText(240, u"%s: %d/%d Complete").GetString(), record->text, record->done, record->total);
    } else {
        text.Format(LoadText(239, u"%d/%d Complete").GetString(), record->done, record->total);
    }
    SetCell(m_nCurrentRow, 1, text);
}

void CBatchProgressDlg::MarkCancelledRow()
{
    if (!m_bContinue && m_nCurrentRow >= 0)
        SetCell(m_nCurrentRow, 1, LoadText(IDS_BATCH_CANCELLED, u"Cancelled"));
}

void CBatchProgressDlg::MarkDone()
{
    m_bDone = 1;
    if (m_refreshTimer) {
        ::KillTimer(m_hWnd, 1);
        m_refreshTimer = false;
    }
    // A run the user stopped, or one where files failed, must not read as one that went through.
    CStringArray problems;
    CString part;
    if (m_targetsFailed > 0) {
        part.Format(LoadText(IDS_BATCH_FILES_FAILED, u"%d of %d files failed").GetString(), m_targetsFailed, m_targetsRun);
        problems.Add(part);
    }
    if (m_damagedPictures == 1)
        problems.Add(LoadText(IDS_BATCH_ONE_DAMAGED_PICTURE, u"1 damaged picture"));
    else if (m_damagedPictures > 1) {
        part.Format(LoadText(IDS_BATCH_DAMAGED_PICTURES, u"%d damaged pictures").GetString(), m_damagedPictures);
        problems.Add(part);
    }
    if (!m_failedSuperAction.IsEmpty())
        problems.Add(m_failedSuperAction);
    for (const CString& notRun : m_notRunSuperActions)
        problems.Add(notRun);
    for (const CString& leftOut : m_leftOutOfSuperActions)
        problems.Add(leftOut);
    // A value the stack file could not give its action, markup that is not well-formed: the run
    // used defaults or lacks steps, as the command line's run of the file says (D575).
    if (const int stackErrors = m_pStack ? m_pStack->GetLoadErrorCount() : 0; stackErrors == 1) {
        problems.Add(LoadText(IDS_BATCH_ONE_STACK_PROBLEM, u"1 problem in the stack file"));
    } else if (stackErrors > 1) {
        part.Format(LoadText(IDS_BATCH_STACK_PROBLEMS, u"%d problems in the stack file").GetString(), stackErrors);
        problems.Add(part);
    }
    CString status;
    if (!m_bContinue) {
        status = m_stoppedSuperAction.IsEmpty() ? LoadText(IDS_BATCH_CANCELLED, u"Cancelled") : m_stoppedSuperAction;
        if (!m_unfinishedAfterASave.IsEmpty())
            status = m_unfinishedAfterASave;
        // Named as on the command line, so that a run again does not deliver it twice.
        if (m_stoppedSuperAction.IsEmpty() && !m_deliveredSuperAction.IsEmpty())
            status.Format(LoadText(IDS_BATCH_CANCELLED_DELIVERY, u"Cancelled: %s (%s)").GetString(),
                m_deliveredSuperAction.GetString(),
                LoadText(IDS_BATCH_DELIVERED_ALL_THE_SAME, u"delivered all the same").GetString());
        // What the deliveries before the Cancel left out, as the command line's closing line names it.
        for (const CString& leftOut : m_leftOutOfSuperActions)
            status += u"; " + leftOut;
    } else if (problems.GetSize() == 0) {
        status = LoadText(156, u"Done");
    } else {
        CString joined;
        for (INT_PTR i = 0; i < problems.GetSize(); ++i)
            joined += (i ? u"; " : u"") + problems[i];
        // The counts first: a long reason may run past the end of the line (its row has it whole).
        if (!m_firstFailure.IsEmpty())
            joined += u"; " + m_firstFailure;
        status.Format(LoadText(IDS_BATCH_DONE_WITH_PROBLEMS, u"Done, with problems: %s").GetString(), joined.GetString());
    }
    // A long name ends in an ellipsis while the run goes on, or it is cut at a blank and reads
    // whole; the closing summary wraps (D389, D425), a path longer than the line broken in it.
    if (HWND line = ::GetDlgItem(m_hWnd, IDC_BATCH_STATUS))
        ::SetWindowLongPtrW(line, GWL_STYLE,
            (::GetWindowLongPtrW(line, GWL_STYLE) & ~LONG_PTR(SS_ELLIPSISMASK)) | LONG_PTR(SS_EDITCONTROL));
    SetStatus(status);
    RefreshView();
    // Rows such as "Error Performing Super Actions" are read whole, and a reason after a result
    // can be scrolled to.
    if (m_list.GetSafeHwnd()) {
        for (int column = 0; column < 2; ++column) {
            const int before = m_list.GetColumnWidth(column);
            m_list.SetColumnWidth(column, LVSCW_AUTOSIZE);
            const int fitted = m_list.GetColumnWidth(column);
            m_list.SetColumnWidth(column, std::max(before, std::min(fitted, kWidestColumn[column])));
        }
        // A scroll bar that came with the wider columns must not hide the last row.
        if (const int rows = m_list.GetItemCount(); rows > 0)
            m_list.SendMessage(LVM_ENSUREVISIBLE, WPARAM(rows - 1), FALSE);
    }
    SetDlgItemText(IDCANCEL, LoadText(157, u"&Close"));
    m_nCurrentRow = -1;
}

namespace {

CString ResultAndReason(int code, const std::u16string& reason)
{
    CString text = ResultText(code);
    // A stopped step's reason is what the stop left (an upload's file cut on the server, D536).
    if (reason.empty())
        return text;
    // A reason that begins with the result's words (the action's own line) says them already.
    if (const std::u16string words = ErrorCodeText(code); !words.empty() && reason.starts_with(words))
        return CString(reason.c_str());
    CString both;
    both.Format(LoadText(IDS_BATCH_RESULT_AND_REASON, u"%s: %s").GetString(), text.GetString(), reason.c_str());
    return both;
}

} // namespace

CString CBatchProgressDlg::FailureText(int code) const
{
    return ResultAndReason(code, BatchStepReason(m_pCurrentAction, m_pStack ? m_pStack->GetFailureReason() : std::u16string()));
}

LRESULT CBatchProgressDlg::OnBatchBegins(WPARAM, LPARAM)
{
    m_targetsRun = m_targetsFailed = m_damagedPictures = 0;
    m_actionRows.clear();
    m_firstFailure.Empty();
    m_failedSuperAction.Empty();
    m_notRunSuperActions.clear();
    m_leftOutOfSuperActions.clear();
    m_stoppedSuperAction.Empty();
    m_deliveredSuperAction.Empty();
    m_unfinishedAfterASave.Empty();
    return 1;
}

LRESULT CBatchProgressDlg::OnTargetBegins(WPARAM wParam, LPARAM)
{
    m_pCurrentTarget = reinterpret_cast<CActionTarget*>(wParam);
    CString text;
    text.Format(LoadText(153, u"Start: %s").GetString(), DisplayNameOf(m_pCurrentTarget));
    AddRow(text, CString(), CString(), kBatchTargetBeginsText, kBatchTargetBeginsBack);
    // The log of a run from the window reads as the command line's.
    LogMessageText(BatchStepLogText(BATCH_MSG_TARGET_BEGINS, wParam));
    return m_bContinue;
}

LRESULT CBatchProgressDlg::OnActionBegins(WPARAM wParam, LPARAM)
{
    m_pCurrentAction = reinterpret_cast<CAction*>(wParam);
    // A post-process action collecting the target: nothing of it runs now.
    if (!IsToldBatchStep(BATCH_MSG_ACTION_BEGINS, wParam))
        return m_bContinue;
    CString status;
    status.Format(LoadText(152, u"Running action \"%s\" on \"%s\"").GetString(), NameOf(m_pCurrentAction),
                  DisplayNameOf(m_pCurrentTarget));
    const int row = AddRow(NameOf(m_pCurrentAction), LoadText(241, u"Working"), DisplayNameOf(m_pCurrentTarget));
    m_bRowUnderWay = true;
    m_actionRows[{ m_pCurrentTarget, m_pCurrentAction }] = row;
    SetStatus(status);
    MarkCancelledRow();
    return m_bContinue;
}

LRESULT CBatchProgressDlg::OnInProcessProgress(WPARAM wParam, LPARAM)
{
    ShowProgressRecord(LPARAM(wParam));
    return m_bContinue;
}

LRESULT CBatchProgressDlg::OnActionEnds(WPARAM wParam, LPARAM lParam)
{
    // After the lines of the action's work, a delivery collecting the target included.
    LogMessageText(BatchStepLogText(BATCH_MSG_ACTION_ENDS, wParam));
    if (!IsToldBatchStep(BATCH_MSG_ACTION_ENDS, wParam)) {
        m_pCurrentAction = nullptr;
        return m_bContinue;
    }
    const int code = int(lParam);
    if (code != RESULT_SUCCESS && code != RESULT_USER_CANCELLED && m_firstFailure.IsEmpty())
        m_firstFailure = NameOf(m_pCurrentAction) + u": " + FailureText(code);
    if (m_nCurrentRow >= 0) {
        CString result = code == RESULT_SUCCESS ? ResultText(code) : FailureText(code);
        // A damaged picture read as far as it went is no plain success: its first action says so.
        const auto* image = dynamic_cast<const CImageFileTarget*>(m_pCurrentTarget);
        if (code == RESULT_SUCCESS && image && !image->GetLoadWarning().empty() && m_pWarnedTarget != image) {
            m_pWarnedTarget = image;
            result.Format(LoadText(IDS_BATCH_DAMAGED_PICTURE, u"Damaged picture, processed as far as it could be read: %s")
                              .GetString(),
                Utf8ToUtf16(image->GetLoadWarning()).c_str());
        }
        if (code != RESULT_SUCCESS)
            SetColors(m_nCurrentRow, kBatchActionFailedText, kBatchActionFailedBack);
        SetCell(m_nCurrentRow, 1, result);
    }
    m_bRowUnderWay = false;
    SetStatus(CString());
    m_pCurrentAction = nullptr;
    StepProgress();
    return m_bContinue;
}

LRESULT CBatchProgressDlg::OnTargetEnds(WPARAM, LPARAM lParam)
{
    ++m_targetsRun;
    if (int(lParam) != RESULT_SUCCESS && int(lParam) != RESULT_USER_CANCELLED)
        ++m_targetsFailed;
    const auto* image = dynamic_cast<const CImageFileTarget*>(m_pCurrentTarget);
    if (image && !image->GetLoadWarning().empty())
        ++m_damagedPictures;
    CString text;
    CString result;
    if (int(lParam) == RESULT_USER_CANCELLED && !m_bContinue) {
        // Told as the command line tells it, not as finished; where a save of it had run, the file
        // it has and the saves it lacks are named in its row and in the closing status.
        const std::u16string name = DisplayNameOf(m_pCurrentTarget).GetString();
        const std::u16string left = m_pStack ? BatchStopLeftText(*m_pStack) : std::u16string();
        result = LoadText(IDS_BATCH_CANCELLED, u"Cancelled");
        if (left.empty()) {
            LogError(u"%s was not finished: the run was interrupted", name);
        } else {
            LogError(u"%s was not finished: the run was interrupted; %s", name, left);
            const CString shown = EscapeLogValue(left).c_str();
            CString both;
            both.Format(
                LoadText(IDS_BATCH_RESULT_AND_REASON, u"%s: %s").GetString(), result.GetString(), shown.GetString());
            result = both;
            CString unfinished;
            unfinished.Format(LoadText(IDS_BATCH_TARGET_NOT_FINISHED, u"%s not finished").GetString(), name);
            m_unfinishedAfterASave.Format(LoadText(IDS_BATCH_CANCELLED_DELIVERY, u"Cancelled: %s (%s)").GetString(),
                unfinished.GetString(), shown.GetString());
        }
        text.Format(LoadText(IDS_BATCH_NOT_FINISHED, u"Not finished: %s").GetString(), name);
    } else {
        LogMessageText(BatchStepLogText(BATCH_MSG_TARGET_ENDS, WPARAM(m_pCurrentTarget)));
        text.Format(LoadText(154, u"Finish: %s").GetString(), DisplayNameOf(m_pCurrentTarget));
    }
    AddRow(text, result, CString(), kBatchTargetEndsText, kBatchTargetEndsBack);
    m_pCurrentTarget = nullptr;
    return m_bContinue;
}

LRESULT CBatchProgressDlg::OnTargetSaveFailed(WPARAM wParam, LPARAM lParam)
{
    const auto* failure = reinterpret_cast<const BatchLateFailure*>(lParam);
    if (!failure)
        return 1;
    if (failure->newlyFailed)
        ++m_targetsFailed;
    const CString text = ResultAndReason(failure->code, failure->reason);
    if (m_firstFailure.IsEmpty())
        m_firstFailure = NameOf(failure->action) + u": " + text;
    auto row = m_actionRows.find({ reinterpret_cast<const CActionTarget*>(wParam), failure->action });
    if (row != m_actionRows.end()) {
        SetColors(row->second, kBatchActionFailedText, kBatchActionFailedBack);
        SetCell(row->second, 1, text);
    }
    return 1;
}

LRESULT CBatchProgressDlg::OnPostProcessingBegins(WPARAM, LPARAM)
{
    AddRow(LoadText(159, u"Start Super Actions"), CString(), CString(), kBatchPostProcessingText,
           kBatchPostProcessingBack);
    LogMessageText(BatchStepLogText(BATCH_MSG_POSTPROCESSING_BEGINS, 0));
    return m_bContinue;
}

LRESULT CBatchProgressDlg::OnPostProcessActionBegins(WPARAM wParam, LPARAM)
{
    m_pCurrentAction = reinterpret_cast<CAction*>(wParam);
    CString status;
    status.Format(LoadText(155, u"Running action \"%s\"").GetString(), NameOf(m_pCurrentAction));
    AddRow(NameOf(m_pCurrentAction), LoadText(241, u"Working"), CString(u"-"));
    m_bRowUnderWay = true;
    SetStatus(status);
    MarkCancelledRow();
    // Stays null for an action told not to begin.
    if (!m_bContinue)
        m_pCurrentAction = nullptr;
    return m_bContinue;
}

LRESULT CBatchProgressDlg::OnPostProcessProgress(WPARAM wParam, LPARAM)
{
    ShowProgressRecord(LPARAM(wParam));
    return m_bContinue;
}

LRESULT CBatchProgressDlg::OnPostProcessActionEnds(WPARAM wParam, LPARAM lParam)
{
    LogMessageText(BatchStepLogText(BATCH_MSG_POSTPROCESS_ACTION_ENDS, wParam));
    const int code = int(lParam);
    const CString name = NameOf(reinterpret_cast<const CAction*>(wParam));
    // Asked to end before it began: its line is followed by the command line's words for it.
    if (code == RESULT_USER_CANCELLED && !m_bContinue && !m_pCurrentAction)
        LogError(u"%s was not run: the run was interrupted", reinterpret_cast<const CAction*>(wParam)->GetName());
    CString result = code == RESULT_SUCCESS ? ResultText(code) : FailureText(code);
    // A delivery that went without some of its files is no plain success: its row names each
    // one, and the closing status counts them (D547).
    const auto* delivery = StopToldWhatItLeftOut(code)
        ? nullptr
        : dynamic_cast<const CPostProcessAction*>(reinterpret_cast<const CAction*>(wParam));
    if (const std::u16string undelivered = delivery ? delivery->UndeliveredSummary() : std::u16string();
        !undelivered.empty()) {
        // An upload says in its own words what it did not deliver whole, each file in its row.
        m_leftOutOfSuperActions.push_back(CString(undelivered.c_str()));
        if (code == RESULT_SUCCESS)
            result = delivery->UndeliveredDetail().c_str();
    } else if (delivery && !delivery->GetLeftOut().empty()) {
        const auto& leftOut = delivery->GetLeftOut();
        // A folder it could not list is one of files not known: counted as a folder (D546).
        const int folders = int(std::count_if(leftOut.begin(), leftOut.end(),
            [](const CPostProcessAction::LeftOutFile& left) { return left.folder; }));
        const int files = int(leftOut.size()) - folders;
        CString count;
        if (folders == 0 && files == 1)
            count.Format(LoadText(IDS_BATCH_ONE_FILE_LEFT_OUT, u"1 file left out of %s").GetString(), name.GetString());
        else if (folders == 0)
            count.Format(LoadText(IDS_BATCH_FILES_LEFT_OUT, u"%d files left out of %s").GetString(), files, name.GetString());
        else if (files == 0 && folders == 1)
            count.Format(LoadText(IDS_BATCH_ONE_FOLDER_LEFT_OUT, u"1 folder left out of %s").GetString(), name.GetString());
        else if (files == 0)
            count.Format(LoadText(IDS_BATCH_FOLDERS_LEFT_OUT, u"%d folders left out of %s").GetString(), folders,
                name.GetString());
        else {
            CString filesText;
            CString foldersText;
            if (files == 1)
                filesText = LoadText(IDS_BATCH_ONE_FILE, u"1 file");
            else
                filesText.Format(LoadText(IDS_BATCH_FILES, u"%d files").GetString(), files);
            if (folders == 1)
                foldersText = LoadText(IDS_BATCH_ONE_FOLDER, u"1 folder");
            else
                foldersText.Format(LoadText(IDS_BATCH_FOLDERS, u"%d folders").GetString(), folders);
            count.Format(LoadText(IDS_BATCH_FILES_AND_FOLDERS_LEFT_OUT, u"%s and %s left out of %s").GetString(),
                filesText.GetString(), foldersText.GetString(), name.GetString());
        }
        m_leftOutOfSuperActions.push_back(count);
        if (code == RESULT_SUCCESS) {
            CString files;
            for (const CPostProcessAction::LeftOutFile& file : leftOut) {
                CString one;
                one.Format(LoadText(IDS_BATCH_RESULT_AND_REASON, u"%s: %s").GetString(), file.path.c_str(),
                    file.reason.c_str());
                files += (files.IsEmpty() ? u"" : u"; ") + one;
            }
            result.Format(LoadText(IDS_BATCH_LEFT_OUT, u"Left out: %s").GetString(), files.GetString());
        }
    }
    // A stopped delivery that says what the stop left (an upload's file cut on the server) has it
    // in the closing status, as on the command line, not only in a row cut at its column (D571).
    if (code == RESULT_USER_CANCELLED && m_pCurrentAction
        && !BatchStepReason(m_pCurrentAction, m_pStack ? m_pStack->GetFailureReason() : std::u16string()).empty())
        m_stoppedSuperAction.Format(LoadText(IDS_BATCH_CANCELLED_DELIVERY, u"Cancelled: %s (%s)").GetString(), name.GetString(),
            result.GetString());
    if (!m_bContinue && DeliveredDespiteStop(reinterpret_cast<const CAction*>(wParam), m_pCurrentAction != nullptr, code))
        m_deliveredSuperAction = name;
    if (code != RESULT_SUCCESS && code != RESULT_USER_CANCELLED) {
        // The reason alone where it is known: the line is short, and the server's words come first.
        const std::u16string reason = BatchStepReason(
            reinterpret_cast<const CAction*>(wParam), m_pStack ? m_pStack->GetFailureReason() : std::u16string());
        m_failedSuperAction.Format(LoadText(IDS_BATCH_ACTION_FAILED, u"%s failed: %s").GetString(), name.GetString(),
            reason.empty() ? ResultText(code).GetString() : reason.c_str());
        // A delivery that heard no stop and then failed (a photo refused after a Cancel, the others
        // sent) is named with its failure, as on the command line: "Cancelled" alone hid both.
        if (!m_bContinue && m_stoppedSuperAction.IsEmpty())
            m_stoppedSuperAction.Format(LoadText(IDS_BATCH_CANCELLED_DELIVERY, u"Cancelled: %s (%s)").GetString(),
                name.GetString(), result.GetString());
    }
    if (m_nCurrentRow >= 0) {
        // Read as a failed file's row is (D436).
        if (code != RESULT_SUCCESS)
            SetColors(m_nCurrentRow, kBatchActionFailedText, kBatchActionFailedBack);
        SetCell(m_nCurrentRow, 1, result);
    }
    m_bRowUnderWay = false;
    SetStatus(CString());
    m_pCurrentAction = nullptr;
    StepProgress();
    return m_bContinue;
}

LRESULT CBatchProgressDlg::OnPostProcessingFailed(WPARAM wParam, LPARAM)
{
    // The failed action and why, beside the row's usual heading.
    const CAction* failed = reinterpret_cast<const CAction*>(wParam);
    // The stack skips the deliveries after a failed one: each gets a row saying so, and the
    // closing status names it, so that none passes for sent (D436).
    if (m_pStack && failed && m_bContinue) {
        bool after = false;
        for (int i = 0; i < m_pStack->GetActionCount(); ++i) {
            const CAction* action = m_pStack->GetAction(i);
            if (after && action->IsPostProcess()) {
                CString text;
                text.Format(
                    LoadText(IDS_BATCH_NOT_RUN_AFTER, u"Not run: %s failed before it").GetString(), NameOf(failed));
                AddRow(NameOf(action), text, CString(u"-"));
                LogError(u"%s was not run: %s failed before it", action->GetName(), failed->GetName());
                text.Format(LoadText(IDS_BATCH_NOT_RUN, u"%s not run").GetString(), NameOf(action));
                m_notRunSuperActions.push_back(text);
            }
            after = after || action == failed;
        }
    }
    CString why;
    if (failed && !m_failedSuperAction.IsEmpty())
        why = m_failedSuperAction;
    AddRow(LoadText(160, u"Error Performing Super Actions"), why, CString(), kBatchPostProcessingText,
           kBatchPostProcessingBack);
    LogMessageText(BatchStepLogText(BATCH_MSG_POSTPROCESSING_FAILED, wParam));
    return m_bContinue;
}

LRESULT CBatchProgressDlg::OnPostProcessingEnds(WPARAM, LPARAM)
{
    AddRow(LoadText(158, u"Finished Super Actions"), CString(), CString(), kBatchPostProcessingText,
           kBatchPostProcessingBack);
    LogMessageText(BatchStepLogText(BATCH_MSG_POSTPROCESSING_ENDS, 0));
    return m_bContinue;
}

LRESULT CBatchProgressDlg::OnBatchEnds(WPARAM, LPARAM)
{
    m_pWarnedTarget = nullptr;
    if (!m_bContinue) {
        AddRow(LoadText(IDS_BATCH_RUN_CANCELLED, u"The run was cancelled."), CString(), CString(), kBatchActionFailedText,
               kBatchActionFailedBack);
        LogMessage(u"The run was cancelled by the user");
    }
    MarkDone();
    return 1;
}

void CBatchProgressDlg::OnSaveLog()
{
    CFileDialog dialog(FALSE, LoadText(162, u".txt"), nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                       LoadText(161, u"Text Files(*.txt)|*.txt|All Files (*.*)|*.*||"), this);
    if (dialog.DoModal() != IDOK)
        return;
    const CString path = dialog.GetPathName();
    if (WriteLog(path)) {
        // Saved: Enter goes on as before the save (Close once the run is done), not to another
        // Save As from the button the click left the focus on (D425).
        HWND next = m_bDone ? ::GetDlgItem(m_hWnd, IDCANCEL) : m_list.GetSafeHwnd();
        if (next)
            ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, WPARAM(next), TRUE);
        return;
    }
    // A log that silently failed to appear would look saved; the system's reason says why.
    CString text;
    text.Format(LoadText(IDS_BATCH_LOG_NOT_WRITTEN, u"The log could not be written to %s:\n%s.").GetString(), path.GetString(),
        m_strLogProblem.GetString());
    AfxMessageBox(text, MB_OK | MB_ICONWARNING);
}

BOOL CBatchProgressDlg::WriteLog(const CString& path)
{
    RefreshView();
    const int rows = m_list.GetItemCount();
    int widths[3] = { 0, 0, 0 };
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < 3; ++column)
            widths[column] = std::max(widths[column], m_list.GetItemText(row, column).GetLength());
    for (int& width : widths)
        width += 5;

    std::u16string text;
    auto appendCell = [&](const CString& cell, int width) {
        text.append(cell.GetString(), size_t(cell.GetLength()));
        if (cell.GetLength() < width)
            text.append(size_t(width - cell.GetLength()), u' ');
    };
    static const UINT titles[] = { 149, 150, 151 };
    static const WCHAR* const fallbacks[] = { u"Action", u"Result", u"Target" };
    for (int column = 0; column < 3; ++column)
        appendCell(LoadText(titles[column], fallbacks[column]), widths[column]);
    text += u"\r\n";
    text.append(size_t(widths[0]) + size_t(widths[1]) + size_t(widths[2]), u'-');
    text += u"\r\n";
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < 3; ++column)
            appendCell(m_list.GetItemText(row, column), widths[column]);
        text += u"\r\n";
    }

    const std::string bytes = Utf16ToUtf8(text);
    m_strLogProblem.Empty();
    auto writer = FileAtomicWriter::Create(std::u16string_view(path.GetString(), size_t(path.GetLength())));
    if (!writer || !writer->Write(bytes.data(), bytes.size()) || !writer->Commit()) {
        const DWORD error = ::GetLastError();
        const std::u16string why = writer && writer->TargetIsFolder() ? std::u16string(u"it is a folder") : SystemErrorReasonW(error);
        m_strLogProblem = why.c_str();
        LogError(u"The run's log could not be written to %s: %s", std::u16string(path.GetString()), why);
        return FALSE;
    }
    return TRUE;
}

void CBatchProgressDlg::FitStatusLines()
{
    HWND status = ::GetDlgItem(m_hWnd, IDC_BATCH_STATUS);
    HWND list = m_list.GetSafeHwnd();
    if (!status || !list)
        return;
    RECT line {}, rows {};
    ::GetWindowRect(status, &line);
    ::GetWindowRect(list, &rows);
    HDC dc = ::GetDC(status);
    HGDIOBJ old = ::SelectObject(dc, HGDIOBJ(::SendMessageW(status, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics {};
    ::GetTextMetricsW(dc, &metrics);
    RECT needed { 0, 0, line.right - line.left, 0 };
    ::DrawTextW(dc, m_strStatus.GetString(), m_strStatus.GetLength(), &needed, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    ::SelectObject(dc, old);
    ::ReleaseDC(status, dc);
    // Enough lines for the closing summary (D389), the list keeping at least half of its height: a
    // long path broken over several lines (D629) would otherwise be cut at the bottom instead.
    const LONG lineHeight = std::max<LONG>(1, metrics.tmHeight);
    const LONG rowsHeight = rows.bottom - rows.top;
    const LONG most = line.bottom - line.top + rowsHeight / 2;
    const LONG wanted = std::min(most, std::max<LONG>(needed.bottom, lineHeight));
    const LONG grow = wanted - (line.bottom - line.top);
    if (grow <= 0)
        return;
    // The status grows downwards; what stands between it and the list moves down with it, and
    // the list gives up the room at its top.
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        RECT r {};
        ::GetWindowRect(child, &r);
        POINT corner { r.left, r.top };
        ::ScreenToClient(m_hWnd, &corner);
        const LONG width = r.right - r.left, height = r.bottom - r.top;
        if (child == status)
            ::SetWindowPos(child, nullptr, 0, 0, width, height + grow, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        else if (child == list)
            ::SetWindowPos(child, nullptr, corner.x, corner.y + grow, width, height - grow, SWP_NOZORDER | SWP_NOACTIVATE);
        else if (r.top >= line.bottom && r.top < rows.top)
            ::SetWindowPos(child, nullptr, corner.x, corner.y + grow, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}
