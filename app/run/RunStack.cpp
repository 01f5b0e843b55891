/*
 * Turns the panes' contents into one modal run, working only through the callbacks in the lists.
 * The checks come first, then the stack and the batch are built, and the dialog borrows both until
 * it returns. Each early exit releases what has been obtained so far and gives FALSE.
 */
#include "app/run/RunStack.h"

#include "app/run/BatchProgressDlg.h"

#include "engine/ActionStack.h"
#include "engine/ActionTargetBatch.h"
#include "engine/LogFile.h"
#include "engine/UnreadStep.h"
#include "engine/actions/ActionSaveFile.h"
#include "platform/framework/Dialog.h"

namespace {

constexpr UINT IDS_RUN_NO_FILES = 200;
constexpr UINT IDS_RUN_NO_SAVE_FILE = 201;

} // namespace

BOOL RunStackWithProgress(CWnd* owner, const RunStackLists& lists)
{
    if (lists.sourceRowCount() == 0) {
        AfxMessageBox(IDS_RUN_NO_FILES, MB_OK | MB_ICONINFORMATION);
        return FALSE;
    }
    // Serves as a prototype: its type key drives the lookup and addNewAction makes another like
    // it, so this reference is released whether or not one is added.
    auto* saveFile = new CActionSaveFile;
    // The question comes up only when there are main actions and none of this type; answering No
    // runs the stack as it stands.
    if (lists.countMainActions() > 0 && !lists.hasActionOfType(saveFile->GetTypeKey())
        && AfxMessageBox(IDS_RUN_NO_SAVE_FILE, MB_YESNO | MB_ICONQUESTION) == IDYES) {
        CAction* added = lists.addNewAction(saveFile);
        if (!added) {
            saveFile->Release();
            return FALSE;
        }
        // Whatever the user chooses there, the run goes on.
        added->EditProperties(1, owner ? owner->GetSafeHwnd() : nullptr);
        if (lists.actionEdited)
            lists.actionEdited(added);
    }
    saveFile->Release();

    if (!lists.validateActions())
        return FALSE;
    CActionStack* stack = lists.buildStack();
    if (!stack)
        return FALSE;
    // A step the program could not read is passed over, as the command line does: the rest
    // runs, the row stays for the save (D502).
    for (int i = stack->GetActionCount() - 1; i >= 0; --i) {
        // Going from the last index down, a removal shifts only steps already looked at.
        CAction* action = stack->GetAction(i);
        if (!CUnreadStep::Is(action))
            continue;
        LogMessage(u"%s: it could not be read from the stack file and is not run", action->GetName());
        stack->RemoveAction(action);
    }
    CActionTargetBatch* batch = lists.buildBatch();
    if (!batch) {
        stack->Release();
        return FALSE;
    }
    CBatchProgressDlg dialog;
    dialog.m_bRunFlag = 1;
    dialog.m_pParentWnd = owner;
    dialog.m_pStack = stack;
    dialog.m_pBatch = batch;
    dialog.DoModal();
    batch->Release();
    stack->Release();
    return TRUE;
}
