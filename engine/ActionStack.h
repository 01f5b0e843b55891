#pragma once
// The ordered actions of one run, and the routines that run them: the in-process actions on one
// target, the post-process actions once at the end. The stack holds one reference on each of its
// actions. Filled on the user-interface thread before a run; the run routines and
// ReportProgress then run on the batch worker thread, sending the batch messages
// (BatchMessages.h) to the notify window when there is one.

#include "platform/base/RefCounted.h"
#include "platform/user/Messages.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class CAction;
class CActionTarget;
class TvXml;

// What kept the last save from writing.
enum class StackSaveFailure {
    None,
    Place, // the file there, its folder, the disk: another place may take the stack
    Steps, // a step that would not read back as it was read: no place can take the stack as it is
};

class CActionStack : public RefCounted {
public:
    CActionStack() = default;

    // Moves an action that is already in the stack. -1 or an index past the end appends;
    // 0 <= index < count inserts before that position; any other index gives 4 and leaves the
    // action out of the stack.
    int InsertAction(CAction* action, int index);
    // 5 when the action is not in the stack. Its stack pointer is left as it is.
    int RemoveAction(CAction* action);
    int IndexOfAction(const CAction* action) const;
    int GetActionCount() const { return int(m_actions.size()); }
    // Null for an index out of range.
    CAction* GetAction(int index) const;

    void PrepareForBatch();
    // Runs every action on the target in order until one returns a non-zero code, which is the
    // result; a step the file held and the program could not read is passed over, unannounced. A
    // reply of 0 to "action begins" gives 14 before that action runs, or success where an action
    // before it saved a file of the target (NoteOutput) and no save of it is left to run: the
    // target ends finished. No messages without a notify window. A preview keeps the save-file
    // actions from writing.
    int RunInProcess(bool preview, HWND notify, CActionTarget* target);
    // What a stop left of the target that the last RunInProcess ended with 14 after a save of it:
    // the files its saves made and the saves it did not run, each with the folder it writes into.
    // Empty where no save of it had run. Read while handling its "target ends".
    struct SaveNotRun {
        CAction* action;
        std::u16string folder;
    };
    struct StopLeft {
        std::vector<std::u16string> saved;
        std::vector<SaveNotRun> notRun;
    };
    const StopLeft& GetStopLeft() const { return m_stopLeft; }
    // A file of that target whose commit failed after all: it is no longer named as saved.
    void ForgetStopLeftSave(std::string_view writtenPath);
    // Runs the post-process actions in order until one fails; its code is the result.
    int RunPostProcess(HWND notify);
    // Takes a target out of what the post-process actions collected (its file never arrived).
    void ForgetTargetForPostProcess(CActionTarget* target);
    // For actions during their work: true to go on. Always true outside a run with a window.
    bool ReportProgress(std::u16string_view text, const CAction* action, int done, int total);

    // Writes the actions as a ".stack" file (UTF-8 XML, each action's current values). The file
    // is replaced only once the new text is complete, so a failed save leaves the old one as it
    // was. 0, or 10 when it cannot be written, or when this stack failed to load that very file:
    // a file we could not read is never overwritten by what we made of it.
    int SaveToFile(std::u16string_view path);
    // Appends the actions of a ".stack" file in file order, whatever the root's tag; an element
    // whose "type" no action class has, or that is no action, becomes a CUnreadStep in its place
    // (kept for the next save, never run). 0, also when no action was found; 2 when the
    // file cannot be read, 12 when it holds no element. On failure the stack is unchanged.
    //
    // The file is still checked, and each problem logged naming the file, the action and the
    // property. What is passed over, as a file of a newer version holds it (an action type no
    // class has, an element that is no action, a property the action does not have), is a
    // "MESSAGE: " line; what was read wrong is an error: a file that is not well-formed XML or
    // whose top element is not "stack", and a value the property does not take (which is then
    // not loaded). The run goes on with what loaded.
    int LoadFromFile(std::u16string_view path);
    // The problems the last LoadFromFile logged (both kinds), and their texts without the
    // "Stack: <path>" that begins their log lines ("the file" where it was the subject); the
    // errors alone, which fail a run.
    int GetLoadProblemCount() const { return m_loadProblems; }
    int GetLoadErrorCount() const { return m_loadErrors; }
    // A stack built over the actions of one loaded from a file carries that file's errors, so that
    // its run is judged as a run of the file is (D575).
    void SetLoadErrorCount(int count) { m_loadErrors = count; }
    const std::vector<std::u16string>& GetLoadProblems() const { return m_loadProblemTexts; }
    // The actions that are not steps the file held and the program could not read (CUnreadStep).
    int GetReadableActionCount() const;
    // Why the last SaveToFile or LoadFromFile that failed did ("Permission denied", "no
    // element"), in words for the user; empty after a success.
    const std::u16string& GetFileProblem() const { return m_fileProblem; }
    // What the last SaveToFile's failure was; None after a success.
    StackSaveFailure GetSaveFailure() const { return m_saveFailure; }

    // Why the last action that failed in a run routine did (its own words, or the last error it
    // logged); empty when it said nothing. Read it while handling "action ends" or "post-process
    // action ends" with a non-zero code.
    const std::u16string& GetFailureReason() const { return m_failureReason; }
    // Whether that action logged an error line of its own for the failure (else a runner's line
    // has to say it failed).
    bool FailureWasLogged() const { return m_failureLogged; }

    // The files written in this run (since PrepareForBatch) and the input each was made from, so
    // that two inputs never end in one file: true when another input than `input` already wrote
    // `path`, with that input in `earlierInput`. Paths compare by the file a save of them writes
    // (FileAtomicWriter::WrittenPathOf): two links that lead to one file are one output.
    bool IsOutputTaken(std::u16string_view path, std::u16string_view input, std::u16string& earlierInput) const;
    void NoteOutput(std::u16string_view path, std::u16string_view input);
    // Before the first file of this run goes into the folder of `path`: removes the temporary
    // files that writers of an earlier, killed run left there (SweepAbandonedTemporaries).
    void SweepOutputFolder(std::u16string_view path);

    bool IsPreview() const { return m_bPreview; }
    HWND GetNotifyWindow() const { return m_notify; }

protected:
    ~CActionStack() override;

private:
    LRESULT notify(UINT message, WPARAM wParam, LPARAM lParam) const;
    void checkProperties(CAction& action, TvXml& element, std::u16string_view path, int number);
    template <typename... Args> void noteLoadProblem(bool passedOver, std::u16string_view format, const Args&... args);

    std::vector<CAction*> m_actions;
    // Full paths of files LoadFromFile could not read.
    std::vector<std::string> m_unreadableFiles;
    int m_loadProblems = 0;
    int m_loadErrors = 0;
    std::vector<std::u16string> m_loadProblemTexts;
    std::u16string m_loadingPath;
    std::u16string m_fileProblem;
    StackSaveFailure m_saveFailure = StackSaveFailure::None;
    std::u16string m_failureReason;
    bool m_failureLogged = false;
    // The key a path is compared by; called with m_outputsMutex held.
    std::string outputKey(std::u16string_view path) const;
    std::string outputKeyOf(std::string path) const; // UTF-8, as the writer has it
    // Notes what the stop left of the target, its actions from `next` on not run.
    void noteStopLeft(CActionTarget* target, std::size_t next);

    mutable std::mutex m_outputsMutex;
    std::map<std::string, std::u16string> m_outputs;
    // The files NoteOutput was told of since the running target began.
    std::vector<std::u16string> m_targetOutputs;
    StopLeft m_stopLeft;
    // A run saves many files into few folders: each folder is resolved once per run, and the
    // key of the path last asked about is kept for the note that follows the save.
    mutable std::map<std::string, std::string> m_resolvedFolders;
    std::set<std::u16string> m_sweptFolders;
    mutable std::u16string m_lastKeyPath;
    mutable std::string m_lastKey;
    bool m_bPreview = false;
    HWND m_notify = nullptr;
};

// Whether `value` is one the action's property `name` takes, judged by its choices or else by the
// kind of its default; when not, `expected` says what it takes ("a whole number", "one of ...").
bool AcceptsPropertyValue(const CAction& action, std::u16string_view name, std::u16string_view defaultValue,
    std::u16string_view value, std::u16string& expected);

// The data of one row of the stack list: an action row (no text, a reference on the action) or
// a group row (a caption, no action).
struct StackRowData {
    static constexpr int KIND_ACTION = 0;
    static constexpr int KIND_MAIN_GROUP = 1;        // "Main Actions"
    static constexpr int KIND_POSTPROCESS_GROUP = 2; // "Super Actions"

    StackRowData() = default;
    StackRowData(const StackRowData&) = delete;
    StackRowData& operator=(const StackRowData&) = delete;
    ~StackRowData();

    void InitForAction(CAction* action);
    void InitForGroup(std::u16string_view caption, int kind);
    std::u16string GetText() const { return text; }

    std::u16string text;
    CAction* action = nullptr;
    int kind = KIND_ACTION;
};
