// A stored command-bar layout (the controls half, as it lies in the profile or a file): the blob
// taken in, every bar and control loaded, and the popup links resolved.
#include "LayoutFuzz.h"

#include "toolkit/commandbars/PopupTracking.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LoadStoredLayout(data, size, [](CJQWCommandBarList& loaded) {
        for (int i = 0; i < loaded.GetCount(); ++i) {
            std::vector<CJQWCommandBar*> resolving;
            loaded.GetAt(i)->ResolvePopupBars(loaded, resolving);
        }
    });
    return 0;
}
