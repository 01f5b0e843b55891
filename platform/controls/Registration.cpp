/*
 * Registers the window classes of all these controls in a single guarded pass, whichever entry
 * point or thread asks first.
 */
#include "platform/controls/ControlsInternal.h"
#include "platform/shell/FileDrop.h"

#include <mutex>

void RegisterControlClasses()
{
    using namespace platform::controls;
    static std::once_flag once;
    // Threads that arrive during the pass wait for it, so on return the classes are ready for use.
    std::call_once(once, [] {
        RegisterStaticClass();
        RegisterButtonClass();
        RegisterEditClasses();
        RegisterListBoxClasses();
        RegisterComboBoxClass();
        RegisterScrollBarClass();
        RegisterTrackbarClass();
        RegisterProgressClass();
        RegisterTooltipClass();
        RegisterStatusBarClass();
        RegisterToolbarClass();
        // Windows made from templates with WS_EX_ACCEPTFILES take drops without DragAcceptFiles.
        platform::shell::EnableFileDrops();
        RegisterHeaderClass();
        RegisterListViewClass();
        RegisterTreeViewClass();
        RegisterTabClass();
        RegisterReBarClass();
    });
}

void InitCommonControls() { RegisterControlClasses(); }

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init)
{
    // Only the record's size is checked; its choice of classes is not read, and every class is
    // registered.
    if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX))
        return FALSE;
    RegisterControlClasses();
    return TRUE;
}
