// A registry file as the main window meets it at start (anyone may edit it): the command-bar
// options, the saved layout (controls and where each bar sits, floating ones shown) and the
// shortcuts, read by a site that has the program's kind of toolbar; then the site is drawn.
#include "FuzzTemp.h"

#include "platform/base/Registry.h"
#include "platform/controls/CommonControls.h"
#include "platform/framework/FrameWnd.h"
#include "platform/framework/WinApp.h"
#include "platform/user/Window.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/ShortcutManager.h"
#include "toolkit/commandbars/ToolBar.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A site that handles the customize command, so the controls half of a layout is read.
class CustomizableSite : public CFrameWnd {
    DECLARE_MESSAGE_MAP()
public:
    void OnCustomize() { }
};

BEGIN_MESSAGE_MAP(CustomizableSite, CFrameWnd)
    ON_COMMAND(35001, &CustomizableSite::OnCustomize)
END_MESSAGE_MAP()

void Pump()
{
    MSG msg;
    for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
        DispatchMessageW(&msg);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 60000)
        return 0;
    static CWinApp* app = [] {
        auto* made = new CWinApp(u"Vornalt");
        made->SetRegistryKey(u"Vornalt");
        RegisterControlClasses();
        GetMouseManager();
        return made;
    }();
    const std::string folder = FuzzTempFolder() + "/registry";
    std::filesystem::create_directories(folder);
    SetRegistryFolderForTesting(folder);
    std::ofstream(folder + "/HKEY_CURRENT_USER", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));

    auto* site = new CustomizableSite;
    if (site->Create(nullptr, u"Site", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(50, 50, 650, 450))) {
        auto* bars = new CJQWCommandBars;
        bars->SetSite(site);
        bars->CreateDockBars();
        if (CJQWToolBar* standard = bars->AddToolBar(u"Standard", jqwBarTop)) {
            standard->SetBarID(151);
            for (int command : { 32771, 32772, 32773, 32774 })
                standard->GetControls()->Add(JQW_CONTROL_BUTTON, command);
            standard->GetControls()->CreateOriginalControls();
        }
        bars->LoadOptions(u"CommandBars");
        bars->LoadLayout(u"CommandBars", TRUE);
        BYTE* accelerators = nullptr;
        UINT bytes = 0;
        if (app->GetProfileBinary(u"CommandBars", u"Accelerators", &accelerators, &bytes) && bytes >= sizeof(ACCEL))
            bars->GetShortcutManager()->SetCurrentTable(reinterpret_cast<const ACCEL*>(accelerators), int(bytes / sizeof(ACCEL)));
        delete[] accelerators;
        bars->RecalcFrameLayout();
        Pump();
        site->UpdateWindow();
        bars->InternalRelease();
        site->DestroyWindow(); // the frame deletes itself
    }
    Pump();
    SetRegistryFolderForTesting("");
    return 0;
}
