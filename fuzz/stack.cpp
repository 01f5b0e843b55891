// Stack files: a user opens a .stack from anywhere. What loads must save and load again with the
// same actions, the steps that could not be read kept, and what we write has none of the other
// problems the load reports.
#include "engine/ActionStack.h"
#include "engine/ResultCodes.h"
#include "fuzz/FuzzTemp.h"
#include "platform/base/RefCounted.h"
#include "platform/base/Unicode.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string in = Utf8ToUtf16(FuzzTempFile("in.stack", data, size));
    const std::string outPath = FuzzTempFolder() + "/out.stack";
    const std::u16string out = Utf8ToUtf16(outPath);

    RefPtr<CActionStack> stack = RefPtr<CActionStack>::Adopt(new CActionStack);
    if (stack->LoadFromFile(in) != RESULT_SUCCESS) return 0;
    std::remove(outPath.c_str());
    if (stack->SaveToFile(out) != RESULT_SUCCESS) return 0;
    RefPtr<CActionStack> again = RefPtr<CActionStack>::Adopt(new CActionStack);
    if (again->LoadFromFile(out) != RESULT_SUCCESS || again->GetActionCount() != stack->GetActionCount()) {
        std::fprintf(stderr, "invariant: a loaded stack of %d actions saved as a file that loads %d\n", stack->GetActionCount(),
                     again->GetActionCount());
        std::abort();
    }
    // The steps that could not be read are written back as they were, and are named again; the
    // rest of what we write has no problem.
    const int unread = stack->GetActionCount() - stack->GetReadableActionCount();
    if (again->GetReadableActionCount() != stack->GetReadableActionCount() || again->GetLoadProblemCount() != unread) {
        std::fprintf(stderr, "invariant: a saved stack of %d unread steps has %d problems and %d of %d readable actions\n",
                     unread, again->GetLoadProblemCount(), again->GetReadableActionCount(), stack->GetReadableActionCount());
        std::abort();
    }
    return 0;
}
