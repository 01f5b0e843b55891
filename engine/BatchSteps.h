#pragma once
// How a run is told to the people who watch it: which batch messages (BatchMessages.h) are steps
// of their own, and the log line of each. The progress window and the command-line runner both
// ask here, so that one run reads the same in both.
//
// A post-process action only collects the targets while they run and does its work once after
// them: its "action begins" and "action ends" around a target are no step (no row, no line, no
// step of the progress bar), since nothing of it ran then. It is told when it runs.

#include "platform/user/Messages.h"

#include <string>

class CActionStack;

// Whether the message tells a step of the run: every batch message but the "action begins",
// "action ends" and progress messages of a post-process action collecting a target.
bool IsToldBatchStep(UINT message, WPARAM wParam);

// The text of the "MESSAGE: " line that the step writes, values escaped as in every log line:
// "Start: <target>", "Performing In-Process Action: <action>", "Finish: <target>", "Start Post
// Processing", "Performing Post-Process Action <action>", "Error Post Processing", "Finished Post
// Processing". Empty for a message that writes none.
std::u16string BatchStepLogText(UINT message, WPARAM wParam);

// The steps whose end a progress bar counts in a run of `stack` over `targets` targets: each
// in-process action on each target, then each post-process action once.
long long BatchStepCount(const CActionStack& stack, int targets);
