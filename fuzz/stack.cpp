// Stack files: a user opens a .stack from anywhere. What loads must save and load again with the
// same actions, the steps that could not be read kept, and a save brings no problem of its own:
// what we write may hold only problems the first load named (a step kept unread, named again).
// A save that refuses (a step that would not read back as it was read) writes nothing.
#include "engine/ActionStack.h"
#include "engine/ResultCodes.h"
#include "fuzz/FuzzTemp.h"
#include "platform/base/RefCounted.h"
#include "platform/base/Unicode.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string in = Utf8ToUtf16(FuzzTempFile("in.stack", data, size));
    const std::string outPath = FuzzTempFolder() + "/out.stack";
    const std::u16string out = Utf8ToUtf16(outPath);

    RefPtr<CActionStack> stack = RefPtr<CActionStack>::Adopt(new CActionStack);
    if (stack->LoadFromFile(in) != RESULT_SUCCESS) return 0;
    std::remove(outPath.c_str());
    if (stack->SaveToFile(out) != RESULT_SUCCESS) {
        if (std::FILE* written = std::fopen(outPath.c_str(), "rb")) {
            std::fclose(written);
            std::fprintf(stderr, "invariant: a save that failed left a file\n");
            std::abort();
        }
        return 0;
    }
    RefPtr<CActionStack> again = RefPtr<CActionStack>::Adopt(new CActionStack);
    if (again->LoadFromFile(out) != RESULT_SUCCESS || again->GetActionCount() != stack->GetActionCount()
        || again->GetReadableActionCount() != stack->GetReadableActionCount()) {
        std::fprintf(stderr, "invariant: a loaded stack of %d actions (%d readable) saved as a file that loads %d (%d)\n",
                     stack->GetActionCount(), stack->GetReadableActionCount(), again->GetActionCount(),
                     again->GetReadableActionCount());
        std::abort();
    }
    std::vector<std::u16string> named = stack->GetLoadProblems();
    for (const std::u16string& problem : again->GetLoadProblems()) {
        const auto found = std::find(named.begin(), named.end(), problem);
        if (found == named.end()) {
            std::fprintf(stderr, "invariant: the saved stack has a problem the first load did not name: %s\n",
                         Utf16ToUtf8(problem).c_str());
            std::abort();
        }
        named.erase(found);
    }
    return 0;
}
