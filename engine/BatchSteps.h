#pragma once
// How a run is told to the people who watch it: which batch messages (BatchMessages.h) are steps
// of their own in a run window, and the log line of each. The progress window and the
// command-line runner both ask here, so that one run reads the same in both.
//
// A post-process action only collects the targets while they run and does its work once after
// them: its "action begins" and "action ends" around a target are no row and no step of the
// progress bar, since nothing of it ran then. The log still has its line there, as for any action
// of the target: a step's line is written when it has ended, after the lines its work wrote.

#include "platform/user/Messages.h"

#include <string>

class CAction;
class CActionStack;

// Whether the message tells a step of the run: every batch message but the "action begins",
// "action ends" and progress messages of a post-process action collecting a target.
bool IsToldBatchStep(UINT message, WPARAM wParam);

// The text of the "MESSAGE: " line that the message writes, values escaped as in every log line:
// "Start: <target>" (target begins), "Performing In-Process Action: <action>" (action ends),
// "Finish: <target>" (target ends), "Start Post Processing", "Performing Post-Process Action
// <action>" (post-process action ends), "Error Post Processing", "Finished Post Processing".
// Empty for a message that writes none (the begins of an action, progress).
std::u16string BatchStepLogText(UINT message, WPARAM wParam);

// The reason a step failed with, as a closing line or a row gives it after the step's name: the
// action's own error line stands in for a reason it did not note, and the name it begins with
// ("E-Mail: ...") is said once.
std::u16string BatchStepReason(const CAction* action, std::u16string reason);

// What a stop left of a picture it ended unfinished after a save of it had run (the stack's
// GetStopLeft): the files it has and the saves it lacks, "/out1/p1.jpg was saved, Save File into
// /out2 was not run". Its values are not escaped. Empty where no save of it had run.
std::u16string BatchStopLeftText(const CActionStack& stack);

// The steps whose end a progress bar counts in a run of `stack` over `targets` targets: each
// in-process action on each target, then each post-process action once.
long long BatchStepCount(const CActionStack& stack, int targets);
