// A stored command-bar layout whose controls may name the tab workspace control: every bar and
// control loaded, then each loaded tab workspace joined to a tab client, measured at each bar
// side, laid out and drawn, and let go again.
#include "LayoutFuzz.h"

#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/PopupTracking.h"
#include "toolkit/tabs/ControlTabWorkspace.h"

#include <cstdint>
#include <vector>

namespace {

void Exercise(CJQWCommandBar* bar, CJQWTabClientWnd& client)
{
    CJQWControls* controls = bar->GetControls();
    for (int i = 0; controls && i < controls->GetCount(); ++i) {
        auto* workspace = dynamic_cast<CJQWControlTabWorkspace*>(controls->GetAt(i));
        if (!workspace)
            continue;
        client.SetTabWorkspaceControl(workspace);
        for (int side : { jqwBarTop, jqwBarBottom, jqwBarLeft, jqwBarRight }) {
            bar->SetBarPosition(side);
            (void)workspace->GetSize(nullptr);
        }
        HDC hdc = ::CreateCompatibleDC(nullptr);
        CDC dc;
        dc.Attach(hdc);
        client.GetPaintManager()->RepositionTabManager(workspace, &dc, CRect(0, 0, 220, 24));
        workspace->Draw(&dc);
        dc.Detach();
        ::DeleteDC(hdc);
        client.SetTabWorkspaceControl(nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Named here so the class is linked in and a stored layout can make it by name.
    static const CRuntimeClass* const workspaceClass = RUNTIME_CLASS(CJQWControlTabWorkspace);
    (void)workspaceClass;
    LoadStoredLayout(data, size, [](CJQWCommandBarList& loaded) {
        CJQWTabClientWnd client;
        for (int i = 0; i < loaded.GetCount(); ++i) {
            std::vector<CJQWCommandBar*> resolving;
            loaded.GetAt(i)->ResolvePopupBars(loaded, resolving);
            Exercise(loaded.GetAt(i), client);
        }
    });
    return 0;
}
