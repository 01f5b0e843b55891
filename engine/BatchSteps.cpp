/*
 * Turns batch messages and the state of a stack into log lines, closing sentences and a step
 * count. Message functions cast wParam to an action or a target depending on the message, so the
 * two must match and the object must still be alive. A null pointer gives an empty name. Nothing
 * is kept between calls.
 */
#include "engine/BatchSteps.h"

#include "engine/Action.h"
#include "engine/ActionStack.h"
#include "engine/ActionTarget.h"
#include "engine/BatchMessages.h"
#include "engine/LogFile.h"

namespace {
const CAction* actionOf(WPARAM wParam) { return reinterpret_cast<const CAction*>(wParam); }
std::u16string actionName(WPARAM wParam) { return actionOf(wParam) ? actionOf(wParam)->GetName() : std::u16string(); }
std::u16string targetName(WPARAM wParam)
{
    const auto* target = reinterpret_cast<const CActionTarget*>(wParam);
    return target ? target->GetDisplayName() : std::u16string();
}
}

bool IsToldBatchStep(UINT message, WPARAM wParam)
{
    switch (message) {
    case BATCH_MSG_ACTION_BEGINS:
    case BATCH_MSG_ACTION_ENDS:
        // A null action counts as told; testing it first keeps IsPostProcess from being called on
        // null.
        return !actionOf(wParam) || !actionOf(wParam)->IsPostProcess();
    default:
        return true;
    }
}

std::u16string BatchStepLogText(UINT message, WPARAM wParam)
{
    switch (message) {
    case BATCH_MSG_TARGET_BEGINS:
        return FormatLogText(u"Start: %s", targetName(wParam));
    case BATCH_MSG_ACTION_ENDS:
        return FormatLogText(u"Performing In-Process Action: %s", actionName(wParam));
    case BATCH_MSG_TARGET_ENDS:
        return FormatLogText(u"Finish: %s", targetName(wParam));
    case BATCH_MSG_POSTPROCESSING_BEGINS:
        return u"Start Post Processing";
    case BATCH_MSG_POSTPROCESS_ACTION_ENDS:
        return FormatLogText(u"Performing Post-Process Action %s", actionName(wParam));
    case BATCH_MSG_POSTPROCESSING_FAILED:
        return u"Error Post Processing";
    case BATCH_MSG_POSTPROCESSING_ENDS:
        return u"Finished Post Processing";
    default:
        return std::u16string();
    }
}

std::u16string BatchStepReason(const CAction* action, std::u16string reason)
{
    const std::u16string named = actionName(WPARAM(action)) + u": ";
    // The strict size comparison keeps a reason that is nothing but the name and colon, which
    // would otherwise become empty. With "E-Mail" as the name, "E-Mail: no route" becomes "no
    // route".
    if (action && reason.size() > named.size() && reason.starts_with(named))
        reason.erase(0, named.size());
    return reason;
}

namespace {
std::u16string listed(const std::vector<std::u16string>& items)
{
    std::u16string text;
    // Testing for the first item before the last keeps "and" out of a single-item list; three
    // items read "a, b and c".
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? u"" : i + 1 == items.size() ? u" and " : u", ") + items[i];
    return text;
}
}

std::u16string BatchStopLeftText(const CActionStack& stack)
{
    const CActionStack::StopLeft& left = stack.GetStopLeft();
    if (left.saved.empty())
        return std::u16string();
    std::u16string text = listed(left.saved) + (left.saved.size() == 1 ? u" was saved" : u" were saved");
    if (left.notRun.empty())
        return text;
    std::vector<std::u16string> saves;
    for (const CActionStack::SaveNotRun& save : left.notRun)
        saves.push_back(save.action->GetName() + u" into " + save.folder);
    return text + u", " + listed(saves) + (saves.size() == 1 ? u" was not run" : u" were not run");
}

long long BatchStepCount(const CActionStack& stack, int targets)
{
    long long inProcess = 0, postProcess = 0;
    // The conditional yields the counter itself, so the increment lands on the chosen one. Two
    // in-process actions and one post-process action over 3 targets give 2 * 3 + 1 = 7.
    for (int i = 0; i < stack.GetActionCount(); ++i)
        ++(stack.GetAction(i)->IsPostProcess() ? postProcess : inProcess);
    return inProcess * targets + postProcess;
}
