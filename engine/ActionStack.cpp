/*
 * Holds the ordered, reference-counted list of actions and drives it through a batch.
 * PrepareForBatch clears the state of the last run, RunInProcess then takes one target through the
 * steps, and RunPostProcess lets the collecting actions deliver once at the end. A notify window,
 * when given, hears of each step's begin and end, and a zero reply to a begin message stops the
 * work. Alongside, the stack records which input wrote which output file, so two inputs can't
 * claim one path unnoticed; m_outputsMutex guards those records.
 */
#include "engine/ActionStack.h"

#include "engine/Action.h"
#include "engine/ActionTarget.h"
#include "engine/BatchMessages.h"
#include "engine/LogFile.h"
#include "engine/ResultCodes.h"
#include "engine/UnreadStep.h"
#include "platform/base/FileAtomicWriter.h"
#include "platform/user/MessageQueue.h"

#include "platform/base/Unicode.h"

#include <algorithm>
#include <filesystem>

CActionStack::~CActionStack()
{
    for (CAction* action : m_actions) {
        // An action may belong to a newer stack by now; leave that link alone.
        if (action->GetStack() == this)
            action->SetStack(nullptr);
        action->Release();
    }
}

int CActionStack::InsertAction(CAction* action, int index)
{
    if (!action)
        return RESULT_INVALID_INDEX;
    // The new reference comes first: removing the old one must never destroy the action.
    action->AddRef();
    RemoveAction(action);
    // Counted after the removal, so inserting an action the stack already has moves it, and
    // `index` refers to the list without it. In A, B, C, inserting A at 2 first leaves B, C; 2 is
    // then not below the count, and A goes to the end.
    int count = GetActionCount();
    if (index < -1) {
        action->Release();
        return RESULT_INVALID_INDEX;
    }
    action->SetStack(this);
    if (index == -1 || index >= count)
        m_actions.push_back(action);
    else
        m_actions.insert(m_actions.begin() + index, action);
    return RESULT_SUCCESS;
}

int CActionStack::RemoveAction(CAction* action)
{
    auto found = std::find(m_actions.begin(), m_actions.end(), action);
    if (found == m_actions.end())
        return RESULT_ACTION_NOT_FOUND;
    // Erased before the release, which may destroy the action, so the list never holds a dead
    // pointer.
    m_actions.erase(found);
    action->Release();
    return RESULT_SUCCESS;
}

int CActionStack::IndexOfAction(const CAction* action) const
{
    auto found = std::find(m_actions.begin(), m_actions.end(), action);
    return found == m_actions.end() ? -1 : int(found - m_actions.begin());
}

CAction* CActionStack::GetAction(int index) const
{
    if (index < 0 || index >= GetActionCount())
        return nullptr;
    return m_actions[std::size_t(index)];
}

void CActionStack::PrepareForBatch()
{
    {
        std::lock_guard lock(m_outputsMutex);
        m_outputs.clear();
        m_resolvedFolders.clear();
        m_sweptFolders.clear();
        // The remembered key goes together with the resolved folders; otherwise it could repeat a
        // resolution from the previous batch.
        m_lastKeyPath.clear();
        m_lastKey.clear();
    }
    for (CAction* action : m_actions)
        action->PrepareForBatch();
}

namespace {
std::string weaklyCanonical(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path full = std::filesystem::weakly_canonical(path, error);
    // A path that can't be resolved is used as it stands, so there is a key to compare in any
    // case.
    return error ? path.string() : full.string();
}
}

// Paths are compared by the file the writer will write: through a link, where it leads, also to a
// file not there yet (D730); "." and ".." and the links among the folders resolved.
std::string CActionStack::outputKey(std::u16string_view path) const
{
    // Remembers the last path only, so asking IsOutputTaken and then calling NoteOutput for the
    // same file resolves it once. This writes members even though the method is const, so the
    // caller must hold m_outputsMutex.
    if (path == m_lastKeyPath && !m_lastKey.empty())
        return m_lastKey;
    const std::string key = outputKeyOf(Utf16ToUtf8(path));
    m_lastKeyPath = path;
    m_lastKey = key;
    return key;
}

// The writer takes '\' for '/', so the key does too.
std::string CActionStack::outputKeyOf(std::string path) const
{
    std::replace(path.begin(), path.end(), '\\', '/');
    const std::filesystem::path full(FileAtomicWriter::WrittenPathOf(path));
    const std::filesystem::path name = full.filename();
    std::string key;
    // Without a real file name at the end, as in "a/..", splitting off the folder would give a
    // wrong key, so the whole path is resolved.
    if (name.empty() || name == "." || name == "..") {
        key = weaklyCanonical(full);
    } else {
        const std::string folder = full.parent_path().string();
        // Folders are resolved once per batch. If the written path is "out/a.jpg", "out" is looked
        // up and "a.jpg" appended; "out/b.jpg" then reuses the stored folder without touching the
        // disk.
        auto found = m_resolvedFolders.find(folder);
        if (found == m_resolvedFolders.end())
            found = m_resolvedFolders.emplace(folder, weaklyCanonical(folder.empty() ? "." : folder)).first;
        key = (std::filesystem::path(found->second) / name).string();
    }
    return key;
}

bool CActionStack::IsOutputTaken(std::u16string_view path, std::u16string_view input, std::u16string& earlierInput) const
{
    std::lock_guard lock(m_outputsMutex);
    auto found = m_outputs.find(outputKey(path));
    // An input may write its own output again; only a different input makes the path taken.
    // `earlierInput` is set only when the answer is true.
    if (found == m_outputs.end() || found->second == input)
        return false;
    earlierInput = found->second;
    return true;
}

void CActionStack::NoteOutput(std::u16string_view path, std::u16string_view input)
{
    std::lock_guard lock(m_outputsMutex);
    // emplace keeps an existing entry, so the first input to write a path stays on record as its
    // owner.
    m_outputs.emplace(outputKey(path), std::u16string(input));
    // Unlike m_outputs, which lasts for the batch, this list covers the current target only;
    // RunInProcess empties it at the start.
    m_targetOutputs.emplace_back(path);
}

void CActionStack::noteStopLeft(CActionTarget* target, std::size_t next)
{
    {
        std::lock_guard lock(m_outputsMutex);
        m_stopLeft.saved = m_targetOutputs;
    }
    // With nothing saved there is no half-done target to describe, so the saves still to come are
    // not listed either.
    if (m_stopLeft.saved.empty())
        return;
    // `next` is the first step that did not run. With saves at steps 1 and 3 and a stop before
    // step 2, step 1's file is in `saved` and step 3 lands in `notRun`.
    for (std::size_t i = next; i < m_actions.size(); ++i) {
        std::u16string folder;
        if (m_actions[i]->SavesTargetInto(target, folder))
            m_stopLeft.notRun.push_back({ m_actions[i], std::move(folder) });
    }
}

void CActionStack::ForgetStopLeftSave(std::string_view writtenPath)
{
    std::lock_guard lock(m_outputsMutex);
    const std::string failed = outputKeyOf(std::string(writtenPath));
    // Compared by key, because the same file may be spelled differently in the two paths.
    std::erase_if(m_stopLeft.saved, [&](const std::u16string& saved) { return outputKey(saved) == failed; });
    // `notRun` has meaning only beside a file that was saved, so the whole record goes with the
    // last one.
    if (m_stopLeft.saved.empty())
        m_stopLeft = {};
}

void CActionStack::SweepOutputFolder(std::u16string_view path)
{
    const std::size_t slash = path.find_last_of(u"/\\");
    // Keeps the trailing separator, so a file in the root yields "/" and not an empty text; a bare
    // file name means the current folder.
    const std::u16string folder(slash == std::u16string_view::npos ? std::u16string_view(u".") : path.substr(0, slash + 1));
    {
        std::lock_guard lock(m_outputsMutex);
        // insert reports false for a folder already swept in this batch. The sweep itself runs
        // after the lock is released, so other threads don't wait for the disk.
        if (!m_sweptFolders.insert(folder).second)
            return;
    }
    if (int removed = SweepAbandonedTemporaries(folder))
        LogMessage(removed == 1 ? u"Removed %d temporary file an earlier run left in %s"
                                : u"Removed %d temporary files an earlier run left in %s",
            removed, folder);
}

// Without a window every step goes on.
LRESULT CActionStack::notify(UINT message, WPARAM wParam, LPARAM lParam) const
{
    if (!m_notify)
        return 1;
    return SendMessage(m_notify, message, wParam, lParam);
}

// Runs the steps in order until one returns something other than success, and returns that code.
// Whichever way it ends, m_notify is cleared, so later notifications don't go to this caller's
// window.
int CActionStack::RunInProcess(bool preview, HWND notifyWindow, CActionTarget* target)
{
    m_bPreview = preview;
    m_notify = notifyWindow;
    m_stopLeft = {};
    {
        std::lock_guard lock(m_outputsMutex);
        m_targetOutputs.clear();
    }
    for (std::size_t i = 0; i < m_actions.size(); ++i) {
        CAction* action = m_actions[i];
        // Decided here for every caller, the viewer's preview of the rows included (D534).
        if (CUnreadStep::Is(action))
            continue;
        if (notify(BATCH_MSG_ACTION_BEGINS, WPARAM(action), 0) == 0) {
            // A stop ends the target before its next action, none started after it. It ends
            // finished only where a save of it has handed its file over and none of its saves is
            // left (D774); else it is cancelled, and what it has and lacks is noted for its words.
            m_notify = nullptr;
            noteStopLeft(target, i);
            if (!m_stopLeft.saved.empty() && m_stopLeft.notRun.empty()) {
                m_stopLeft = {};
                return RESULT_SUCCESS;
            }
            ForgetTargetForPostProcess(target);
            return RESULT_USER_CANCELLED;
        }
        ForgetFailureReason();
        // A save whose commit fails later is told as this action's (D172).
        if (OverlappedCommits* commits = OverlappedCommits::Current())
            commits->SetStep(action);
        int code = action->Run(target);
        // The flag and the reason are stored before the end message goes out, since SendMessage
        // returns only once the window has handled it.
        m_failureLogged = code != RESULT_SUCCESS && ErrorLoggedSinceForgotten();
        m_failureReason = code != RESULT_SUCCESS ? TakeFailureReason() : std::u16string();
        notify(BATCH_MSG_ACTION_ENDS, WPARAM(action), LPARAM(code));
        if (code != RESULT_SUCCESS) {
            if (code == RESULT_USER_CANCELLED)
                noteStopLeft(target, i + 1);
            // A delivery standing before the step that failed has collected the target already;
            // a picture that failed is delivered by none (D452).
            ForgetTargetForPostProcess(target);
            m_notify = nullptr;
            return code;
        }
    }
    m_notify = nullptr;
    return RESULT_SUCCESS;
}

void CActionStack::ForgetTargetForPostProcess(CActionTarget* target)
{
    auto* fileTarget = dynamic_cast<CFileTarget*>(target);
    if (!fileTarget)
        return;
    // Actions that never collected the target are asked too; for them Forget finds no entry and
    // does nothing.
    for (CAction* action : m_actions)
        if (auto* postProcess = dynamic_cast<CPostProcessAction*>(action))
            postProcess->Forget(fileTarget);
}

int CActionStack::RunPostProcess(HWND notifyWindow)
{
    m_notify = notifyWindow;
    notify(BATCH_MSG_POSTPROCESSING_BEGINS, 0, 0);
    for (CAction* action : m_actions) {
        auto* postProcess = dynamic_cast<CPostProcessAction*>(action);
        if (!postProcess)
            continue;
        // Stands unless PostProcess runs, so a zero reply to the begin message takes the same path
        // as a failed delivery.
        int code = RESULT_USER_CANCELLED;
        ForgetFailureReason();
        postProcess->ForgetLeftOut();
        if (notify(BATCH_MSG_POSTPROCESS_ACTION_BEGINS, WPARAM(action), 0) != 0)
            code = postProcess->PostProcess();
        m_failureLogged = code != RESULT_SUCCESS && ErrorLoggedSinceForgotten();
        m_failureReason = code != RESULT_SUCCESS ? TakeFailureReason() : std::u16string();
        // Done after success and failure alike, so this action does not hold its targets beyond
        // its own turn.
        postProcess->ClearCollected();
        notify(BATCH_MSG_POSTPROCESS_ACTION_ENDS, WPARAM(action), LPARAM(code));
        // The first failure ends the phase: later deliveries don't run, and the window gets the
        // failed message in place of the final one.
        if (code != RESULT_SUCCESS) {
            notify(BATCH_MSG_POSTPROCESSING_FAILED, WPARAM(action), 0);
            m_notify = nullptr;
            return code;
        }
    }
    notify(BATCH_MSG_POSTPROCESSING_ENDS, 0, 0);
    m_notify = nullptr;
    return RESULT_SUCCESS;
}

bool CActionStack::ReportProgress(std::u16string_view text, const CAction* action, int done, int total)
{
    // True means go on, so without a window the work is never asked to stop.
    if (!m_notify)
        return true;
    // The record lives on this call's stack, and SendMessage waits for the handler; the receiver
    // must copy whatever it wants to keep.
    BatchProgressRecord record;
    record.text = text;
    record.done = done;
    record.total = total;
    UINT message = dynamic_cast<const CPostProcessAction*>(action) ? BATCH_MSG_POSTPROCESS_PROGRESS
                                                                   : BATCH_MSG_INPROCESS_PROGRESS;
    return SendMessage(m_notify, message, WPARAM(&record), 0) != 0;
}

StackRowData::~StackRowData()
{
    if (action)
        action->Release();
}

void StackRowData::InitForAction(CAction* rowAction)
{
    // The new reference is taken before the old one is dropped, so giving the row the action it
    // already holds can't destroy it.
    if (rowAction)
        rowAction->AddRef();
    if (action)
        action->Release();
    action = rowAction;
    text.clear();
    kind = KIND_ACTION;
}

void StackRowData::InitForGroup(std::u16string_view caption, int rowKind)
{
    if (action)
        action->Release();
    // A group row has no action; null keeps the destructor from releasing the old one a second
    // time.
    action = nullptr;
    text = caption;
    kind = rowKind;
}
